#!/usr/bin/env bash
# One task of the job array exercise/grade --slurm submits: grades the submission whose
# number is the task's (the NUL-separated list LIST holds their paths) into OUTS/NUMBER.
#   sbatch --array=0-N slurm-task.sh GRADE LIST OUTS [GRADE_OPTIONS...]
#SBATCH --job-name=grade
#SBATCH --cpus-per-task=1
set -euo pipefail
grade=$1 list=$2 outs=$3
shift 3
task=${SLURM_ARRAY_TASK_ID:?"slurm-task.sh runs as a task of a job array"}
submission=""
i=0
while IFS= read -r -d '' path; do
  if ((i == task)); then submission=$path; break; fi
  i=$((i + 1))
done <"$list"
[[ -n $submission ]] || { echo "slurm-task.sh: no submission number $task in $list" >&2; exit 2; }
exec "$grade" "$@" --one "$submission" "$outs/$task"
