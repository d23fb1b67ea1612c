# shellcheck shell=bash
# shellcheck disable=SC2154 # reads the variables and arrays exercise/grade sets before sourcing it
# The grading of a class on Slurm, sourced by exercise/grade: one job array, a task per
# submission running `exercise/grade --one` on a node (slurm-task.sh), then a job that
# waits for all of them and merges their results into the reports (slurm-merge.sh). The
# nodes read the kit, the submissions and the report folder at the same paths as here: a
# filesystem shared with this machine.

# Seconds between two looks at the queue.
: "${GRADE_SLURM_POLL:=2}"

# Submits the class of names[] and waits for its merged reports in $report; sets
# slurm_error and fails when Slurm would not take the jobs or the merge wrote nothing.
slurm_grade() {
  local work="$report/.slurm" i
  slurm_error=""
  mkdir -p -- "$work/risultati" "$work/log" || return
  local outs=()
  : >"$work/consegne"
  for i in "${!names[@]}"; do
    printf '%s\0' "$submissions/${names[$i]}" >>"$work/consegne"
    outs+=("$work/risultati/$i")
    # A task that never starts (cancelled while it waited) still has its name.
    mkdir -p -- "${outs[$i]}" && : >"${outs[$i]}/.grade-report" &&
      { display_name "${names[$i]}"; echo; } >"${outs[$i]}/consegna" || return
  done
  if ((total == 0)); then
    merge_results
    return
  fi
  # Each node builds the kit's template once, in its own /tmp, for all its tasks.
  export GRADE_TEMPLATE_CACHE=${GRADE_TEMPLATE_CACHE:-/tmp/grade-template-$(id -u)}
  local array merge
  array=$(sbatch --parsable --job-name=grade --array="0-$((total - 1))" \
      --output="$work/log/%a.log" "${sbatch_options[@]}" \
      "$support/slurm-task.sh" "$here/grade" "$work/consegne" "$work/risultati" "${one_options[@]}" \
      2>"$work/log/sbatch.err") ||
    { slurm_error="sbatch non accetta il job array / sbatch refused the job array: $(head -c 500 -- "$work/log/sbatch.err")"; return 1; }
  array=${array%%;*}
  merge=$(sbatch --parsable --job-name=grade-merge --dependency="afterany:$array" \
      --output="$work/log/merge.log" "${sbatch_options[@]}" \
      "$support/slurm-merge.sh" "$here/grade" "$array" "$total" "$work/risultati" "$report" \
      2>"$work/log/sbatch.err") ||
    { scancel "$array" 2>/dev/null
      slurm_error="sbatch non accetta il job che unisce i risultati / sbatch refused the merge job: $(head -c 500 -- "$work/log/sbatch.err")"
      return 1; }
  merge=${merge%%;*}
  printf 'grade: job array %s (%d task), unione / merge: job %s\n' "$array" "$total" "$merge" >&2
  # Interrupted, the grader takes its jobs back from the queue.
  trap 'scancel "$array" "$merge" 2>/dev/null; echo "grade: job $array e $merge annullati / cancelled" >&2; exit 130' INT TERM

  local left shown=-1 finished
  while true; do
    left=$(squeue -h -r -j "$array" -o %i 2>/dev/null | grep -c .)
    finished=$((total - left))
    if ((finished != shown)); then
      printf 'grade: %d/%d task finiti / tasks done\n' "$finished" "$total" >&2
      shown=$finished
    fi
    if ((left == 0)) && [[ -z $(squeue -h -j "$merge" -o %i 2>/dev/null) ]]; then
      break
    fi
    sleep "$GRADE_SLURM_POLL"
  done
  trap 'exit 130' INT TERM
  if [[ ! -f $report/results.md ]]; then
    # shellcheck disable=SC2034 # exercise/grade says it
    slurm_error="il job che unisce i risultati non ha scritto i report / the merge job wrote no reports; its log, $work/log/merge.log: $(tail -n 20 -- "$work/log/merge.log" 2>/dev/null)"
    return 1
  fi
}
