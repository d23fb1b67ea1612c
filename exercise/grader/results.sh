# shellcheck shell=bash
# shellcheck disable=SC2154 # reads the variables and arrays exercise/grade sets before sourcing it
# One submission's result folder, and the merge of many into the reports. Sourced by
# exercise/grade.
#
# A result folder (what `exercise/grade --one` writes, and what the normal run writes for
# each submission before it merges them) holds:
#   results.json  the result in the test runners' interface, version 2: any tool that reads
#                 that format reads it
#   riga.tsv      the submission's row, which the merge reads: key TAB value lines (nome,
#                 regole, seme: the seed of the checks' values, box, stato, nota, data:
#                 when it was graded), then one line per check (TEST, status, the file
#                 of its message), and a last line "fine", written last: a folder
#                 without it is a result that was never finished
#   controlli/    the kit's message of each check; the logs of each phase

# The format's version, and the largest output of a test the format keeps.
readonly result_version=2
readonly result_output_bytes=500

# Writes the result folder $1 from the row that grade_one wrote for submission $2 (its
# number) named $3, or, with no such row, a row that says the grading stopped.
write_result() {
  local out=$1 i=$2 entry=$3 rowfile="$scratch/rows/$2" status note
  mkdir -p -- "$out" || return
  if [[ -f $rowfile ]]; then
    { IFS= read -r _; IFS= read -r status; IFS= read -r note; } <"$rowfile"
  else
    status="errore del correttore" note="il controllo della consegna si è fermato senza un risultato"
  fi
  {
    printf 'nome\t%s\n' "$(display_name "$entry")"
    printf 'regole\t%s\nseme\t%s\nbox\t%s\nstato\t%s\nnota\t%s\n' "$rules" "$seed" "$sandbox" "$status" "$note"
    # The caps of the whole box this machine did not allow, for the merged reports' first
    # line to say as a class's run does.
    if ((${#box_missing[@]})); then
      local missing
      printf -v missing '%s, ' "${box_missing[@]}"
      printf 'senza\t%s\n' "${missing%, }"
    fi
    printf 'data\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
    [[ -f $rowfile ]] && tail -n +4 -- "$rowfile"
    echo fine
  } >"$out/riga.tsv.new" || return
  result_json "$out" "$status" "$note" "$out/riga.tsv.new" >"$out/results.json.new" &&
    mv -f -- "$out/results.json.new" "$out/results.json" &&
    mv -f -- "$out/riga.tsv.new" "$out/riga.tsv"
}

# The statuses a row has when the kit checked the submission (the others are errors: the
# submission could not be graded).
graded_status() {
  case $1 in
    "tutte superate"|*"non superat"*|"non compila"|"tempo scaduto"|"si interrompe"|"output troppo lungo")
      return 0 ;;
  esac
  return 1
}

# Prints results.json for the result folder $1, whose row is $4 (status $2, note $3). The
# same row and messages give the same bytes: no dates, no timings, no absolute paths but
# the box's own.
result_json() {
  local out=$1 status=$2 note=$3 rowfile=$4 top=error message
  local has_checks=0
  grep -q $'^R[0-9]*\\.[^\t]*\t' -- "$rowfile" && has_checks=1
  if ((has_checks)) && graded_status "$status"; then
    top=pass message=""
    if awk -F '\t' '$2 == "fail" || $2 == "notrun" { bad = 1 } END { exit !bad }' "$rowfile"; then
      top=fail
    elif [[ $status != "tutte superate" ]]; then
      # Every check passed, but the run did not end as it should (its output too long).
      top=error message="$status"
      [[ -n $note ]] && message+=": $note"
    fi
  else
    message="$status"
    [[ -n $note ]] && message+=": $note"
  fi
  # Each check: its line, then its message file's text, each byte kept but the invalid
  # UTF-8 sequences, which JSON cannot carry.
  {
    printf '%s\n' "$top" "$message"
    local test check_status file
    while IFS=$'\t' read -r test check_status file; do
      [[ $test =~ ^R[0-9]+\. ]] || continue
      [[ $check_status == disabled ]] && continue
      printf '%s\t%s\n' "$test" "$check_status"
      if [[ -n $file && -f $out/$file && ! -L $out/$file ]]; then
        head -c 20000 -- "$out/$file" | iconv -f UTF-8 -t UTF-8 -c 2>/dev/null | tr -d '\036'
      fi
      printf '\n\036\n'
    done <"$rowfile"
  } | LC_ALL=C awk -v version="$result_version" -v cut="$result_output_bytes" '
    BEGIN { for (i = 1; i < 32; i++) ctl[sprintf("%c", i)] = sprintf("\\u%04x", i) }
    function js(s,   out, i, c) {
      out = ""
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\\") out = out "\\\\"
        else if (c == "\"") out = out "\\\""
        else if (c == "\n") out = out "\\n"
        else if (c == "\t") out = out "\\t"
        else if (c in ctl) out = out ctl[c]
        else if (c == "\177") out = out "\\u007f"
        else out = out c
      }
      return "\"" out "\""
    }
    # A block of the message: the lines indented by four spaces after the line "head".
    function block(text, head,   lines, n, i, inside, got) {
      n = split(text, lines, "\n"); got = ""; inside = 0
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ head) { inside = 1; continue }
        if (inside && lines[i] ~ /^    /) { got = got (got == "" ? "" : "\n") substr(lines[i], 5); continue }
        if (inside) inside = 0
      }
      return got
    }
    NR == 1 { top = $0; next }
    NR == 2 { message = $0; next }
    !have { split($0, f, "\t"); name = f[1]; st = f[2]; text = ""; have = 1; next }
    /^\036$/ {
      sub(/\n+$/, "", text)
      state = (st == "run") ? "pass" : (st == "fail") ? "fail" : "error"
      msg = (state == "pass") ? "null" : js(state == "fail" ? text : "non eseguito: il kit non ha potuto eseguire questo controllo")
      output = block(text, "^  ottenuto:$")
      if (length(output) > cut) output = substr(output, 1, cut)
      code = block(text, "^Chiamate:$")
      tests = tests (count++ ? ",\n" : "") "    {\n      \"name\": " js(name) ",\n      \"status\": \"" state "\",\n      \"message\": " msg ",\n      \"output\": " (output == "" ? "null" : js(output)) ",\n      \"test_code\": " js(code) "\n    }"
      have = 0
      next
    }
    { text = text $0 "\n" }
    END {
      printf "{\n  \"version\": %d,\n  \"status\": \"%s\",\n", version, top
      printf "  \"message\": %s,\n", (top == "error" ? js(message) : "null")
      printf "  \"tests\": [%s%s%s]\n}\n", (count ? "\n" : ""), tests, (count ? "\n  " : "")
    }
  ' | { iconv -f UTF-8 -t UTF-8 -c || true; }  # an output cut inside a character
}

# Reads the result folder $1 into the row file $2 that write_reports reads (line 1 the
# name, then status, note and the checks), and sets result_name, result_rules,
# result_seed, result_sandbox and result_missing (the caps of the whole box it was graded
# without). A folder with no finished riga.tsv, or a damaged one, gives a row that
# says so, named after the folder.
read_result() {
  local out=$1 rowfile=$2 key value
  result_name="" result_rules="" result_seed="" result_sandbox="" result_date="" result_missing=""
  local status="" note="" checks="" finished=0 damaged=""
  if [[ ! -d $out ]]; then
    damaged="manca la cartella del risultato"
  elif [[ ! -f $out/riga.tsv ]]; then
    damaged="manca il risultato (riga.tsv)"
    if [[ -f $out/stato-job ]]; then
      local job_state
      job_state=$(head -c 100 -- "$out/stato-job" | tr -d '\n')
      damaged="il job è finito con $job_state"
      case $job_state in
        CANCELLED*) damaged+=" (annullato)" ;;
        TIMEOUT) damaged+=" (tempo del job scaduto)" ;;
        FAILED) damaged+=" (un errore)" ;;
        OUT_OF_MEMORY) damaged+=" (memoria esaurita)" ;;
        NODE_FAIL) damaged+=" (il nodo si è fermato)" ;;
        PREEMPTED) damaged+=" (sospeso per un altro job)" ;;
      esac
    fi
  else
    while IFS=$'\t' read -r key value; do
      case $key in
        nome) result_name=$value ;;
        regole) result_rules=$value ;;
        seme) [[ $value =~ ^[0-9]{1,19}$ ]] && result_seed=$value ;;
        box) result_sandbox=$value ;;
        stato) status=$value ;;
        nota) note=$value ;;
        senza) result_missing=$value ;;
        data) [[ $value =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}\ UTC$ ]] && result_date=$value ;;
        fine) finished=1; break ;;
        R[0-9]*.*) checks+="$key"$'\t'"$value"$'\n' ;;
        *) break ;;
      esac
    done <"$out/riga.tsv"
    if ((!finished)) || [[ -z $result_name || -z $status ]] ||
       [[ $result_rules != progetto && $result_rules != esercizio ]] ||
       [[ $result_sandbox != [01] ]]; then
      damaged="il risultato è danneggiato (riga.tsv)"
    elif [[ ! -s $out/results.json ]]; then
      damaged="manca il risultato (results.json)"
    fi
  fi
  if [[ -n $damaged ]]; then
    # The name the submission's folder was given at the start, or the folder's own.
    [[ -z $result_name && -f $out/consegna ]] && IFS= read -r result_name <"$out/consegna"
    [[ -n $result_name ]] || result_name=$(display_name "$(basename -- "$out")")
    result_rules="" result_seed="" result_sandbox="" result_date="" result_missing=""
    printf '%s\n%s\n%s\n' "$result_name" "non valutata" "$damaged" >"$rowfile"
    return 1
  fi
  { printf '%s\n%s\n%s\n' "$result_name" "$status" "$note"; printf '%s' "$checks"; } >"$rowfile"
}

# The key that orders the names as a teacher expects, and as `sort` under an Italian
# locale puts them: letters whatever their case and accents, the rest (spaces, dashes,
# dots) ignored but to break ties. Computed here, the same on every machine, whatever
# locales it has.
name_key() {
  local LC_ALL=C key
  key=$(printf '%s' "$1" | sed -e "$name_key_script")
  key=${key,,}
  printf '%s' "${key//[^a-z0-9$'\x80'-$'\xff']/}"
}
# The letters with accents and their base letters, as sed's commands on their bytes (the
# C locale's sed reads bytes, not characters).
name_key_script='
  s/À\|Á\|Â\|Ã\|Ä\|Å\|à\|á\|â\|ã\|ä\|å\|Ā\|ā\|Ă\|ă\|Ą\|ą/a/g
  s/È\|É\|Ê\|Ë\|è\|é\|ê\|ë\|Ē\|ē\|Ė\|ė\|Ę\|ę\|Ě\|ě/e/g
  s/Ì\|Í\|Î\|Ï\|ì\|í\|î\|ï\|Ī\|ī\|Į\|į\|ı/i/g
  s/Ò\|Ó\|Ô\|Õ\|Ö\|Ø\|ò\|ó\|ô\|õ\|ö\|ø\|Ō\|ō\|Ő\|ő/o/g
  s/Ù\|Ú\|Û\|Ü\|ù\|ú\|û\|ü\|Ū\|ū\|Ů\|ů\|Ű\|ű\|Ų\|ų/u/g
  s/Ç\|ç\|Ć\|ć\|Č\|č/c/g
  s/Ñ\|ñ\|Ń\|ń\|Ň\|ň/n/g
  s/Ý\|ý\|ÿ/y/g
  s/Ś\|ś\|Ş\|ş\|Š\|š/s/g
  s/Ź\|ź\|Ż\|ż\|Ž\|ž/z/g
  s/Ł\|ł/l/g
  s/Ř\|ř/r/g
  s/Ť\|ť/t/g
  s/Ď\|ď/d/g
  s/Ğ\|ğ/g/g
  s/Æ\|æ/ae/g
  s/Œ\|œ/oe/g
  s/ß/ss/g'

# Merges the result folders OUT... into the reports of $report: merge_results OUT...
# Each folder's files are copied into the report's folder of that submission (unless it
# is that folder already), then the three reports are written, dated when the last of
# them was graded: the same results give the same reports, whenever they are merged.
# Sets names, folder_of, rules, seed (the results' own, or "diversi" when they were graded
# with different seeds), sandbox and report_date; fails when the folders were graded with
# different rules sets.
merge_results() {
  local outs=("$@") i n=$# sorted=() seen_rules="" seen_seed="" seen_box=1
  report_date=""
  mkdir -p -- "$scratch/merge" "$scratch/rows" || return
  local keyed=()
  for ((i = 0; i < n; i++)); do
    read_result "${outs[$i]}" "$scratch/merge/$i"
    if [[ -n $result_rules ]]; then
      if [[ -n $seen_rules && $result_rules != "$seen_rules" ]]; then
        # shellcheck disable=SC2034 # exercise/grade says it
        merge_error="i risultati sono di insiemi di regole diversi ($seen_rules, $result_rules) / the results are of different rules sets"
        return 1
      fi
      seen_rules=$result_rules
      if [[ -n $result_seed ]]; then
        if [[ -z $seen_seed || $seen_seed == "$result_seed" ]]; then
          seen_seed=$result_seed
        else
          seen_seed=diversi
        fi
      fi
      ((result_sandbox)) || seen_box=0
      # Every cap that one of the results was graded without, once each.
      local cap caps known
      IFS=',' read -r -a caps <<<"${result_missing//, /,}"
      for cap in "${caps[@]}"; do
        for known in "${box_missing[@]}"; do [[ $known == "$cap" ]] && continue 2; done
        [[ -n $cap ]] && box_missing+=("$cap")
      done
      [[ $result_date > $report_date ]] && report_date=$result_date
    fi
    keyed+=("$(name_key "$result_name")"$'\t'"$result_name"$'\t'"$i")
  done
  [[ -n $seen_rules ]] && rules=$seen_rules
  [[ -n $seen_seed ]] && seed=$seen_seed
  sandbox=$seen_box
  # In the teacher's order; equal names in the order given.
  local line
  while IFS= read -r -d '' line; do
    sorted+=("${line##*$'\t'}")
  done < <(((n)) && printf '%s\0' "${keyed[@]}" | LC_ALL=C sort -z -t $'\t' -k1,1 -k2,2 -k3,3n)
  names=() folder_of=()
  local order=()
  for i in "${sorted[@]}"; do
    names+=("$(sed -n 1p -- "$scratch/merge/$i")")
    order+=("$i")
  done
  assign_folders
  local k from to
  for k in "${!order[@]}"; do
    i=${order[$k]}
    from=${outs[$i]}
    to="$report/${folder_of[$k]}"
    { printf '%s\n' "${folder_of[$k]}"; tail -n +2 -- "$scratch/merge/$i"; } >"$scratch/rows/$k"
    if [[ -d $from && ! $from -ef $to ]]; then
      mkdir -p -- "$to" && cp -R -P -- "$from/." "$to/" || return
    fi
  done
  write_reports
}
