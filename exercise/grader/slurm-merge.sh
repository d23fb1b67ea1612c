#!/usr/bin/env bash
# The job that merges what the tasks of a job array of exercise/grade --slurm wrote, once
# they all ended: a task that ended without its result (failed, cancelled, out of time)
# gets a row that says how it ended, as Slurm tells.
#   sbatch --dependency=afterany:ARRAY slurm-merge.sh GRADE ARRAY TOTAL OUTS REPORT_DIR
#SBATCH --job-name=grade-merge
#SBATCH --cpus-per-task=1
set -euo pipefail
grade=$1 array=$2 total=$3 outs=$4 report=$5
declare -A state=()
while read -r task job_state; do
  state[$task]=$job_state
done < <(scontrol show job -o "$array" 2>/dev/null |
  sed -n 's/.*ArrayTaskId=\([0-9][0-9]*\) .*JobState=\([A-Z_]*\).*/\1 \2/p')
folders=()
for ((task = 0; task < total; task++)); do
  folder="$outs/$task"
  folders+=("$folder")
  [[ -f $folder/riga.tsv ]] && continue
  mkdir -p -- "$folder"
  echo "${state[$task]:-uno stato che Slurm non dice più}" >"$folder/stato-job"
done
exec "$grade" --merge "${folders[@]}" "$report"
