# shellcheck shell=bash
# shellcheck disable=SC2154 # reads the variables and arrays exercise/grade sets before sourcing it
# One submission: staged, unpacked, built and checked in its box, its row written.
# Sourced by exercise/grade, which sets scratch, report, submissions, rules, sandbox,
# the timeouts, and the arrays names and folder_of.

# A name as the reports show it: control characters (a newline in a folder's name)
# become "?".
display_name() {
  local name=$1
  printf '%s' "${name//[[:cntrl:]]/?}"
}

# The submission's name without its archive's extension.
base_name() {
  local name=$1
  case ${name,,} in
    *.tar.gz) name=${name:0:${#name}-7} ;;
    *.tgz|*.zip) name=${name:0:${#name}-4} ;;
  esac
  printf '%s' "$name"
}

# Fills folder_of[i] with each submission's folder of logs in the report, one per
# submission even when two names look alike (anna/ and anna.zip).
assign_folders() {
  declare -gA taken=()
  local i folder n
  for i in "${!names[@]}"; do
    folder=$(display_name "$(base_name "${names[$i]}")")
    [[ -z $folder || $folder == results.* ]] && folder="_$folder"
    if [[ ${taken[$folder]+x} ]]; then
      folder=$(display_name "${names[$i]}")
      n=2
      while [[ ${taken[$folder]+x} ]]; do folder="$(display_name "${names[$i]}") ($n)"; n=$((n + 1)); done
    fi
    taken[$folder]=1
    folder_of[i]=$folder
  done
}

# Copies LIMIT bytes at most of standard input to FILE, reads the rest away, and fails
# when there was more: cap FILE LIMIT
cap() {
  head -c "$(($2 + 1))" >"$1"
  cat >/dev/null
  if (($(stat -c %s -- "$1") > $2)); then
    truncate -s "$2" -- "$1"
    printf '\n[... output tagliato a %d byte / output cut at %d bytes]\n' "$2" "$2" >>"$1"
    return 1
  fi
}

# Runs a phase in the box with its log kept and cut: phase NAME WALL COMMAND...
# Sets phase_status, phase_timed_out (1 when the wall clock ran out), phase_signal (the
# signal that ended the phase's command, such as KILL, or empty), phase_seconds and
# phase_cut (1 when the log was cut).
phase() {
  local name=$1 wall=$2 started=$SECONDS
  shift 2
  phase_cut=0 phase_timed_out=0 phase_signal=""
  { box "$id" "$wall" "$sub_dir" "$build" "$@" 2>&1; echo $? >"$work/$name.status"; } |
    cap "$work/$name.log" "$GRADE_LOG_BYTES" || phase_cut=1
  phase_status=$(<"$work/$name.status")
  phase_seconds=$((SECONDS - started))
  # timeout's own status, after the whole wall clock: a command that exits 124 by itself
  # sooner is not a timeout.
  if ((phase_status == 124 && phase_seconds >= wall)); then
    phase_timed_out=1
  elif ((phase_status > 128 && phase_status < 160)); then
    phase_signal=$(kill -l $((phase_status - 128)) 2>/dev/null) || phase_signal=$((phase_status - 128))
  fi
  cp -- "$work/$name.log" "$out/$name.log"
}

# How a phase's command ended, for the note of a phase that stopped: stopped_note WHAT
# [a], with "a" for a feminine WHAT ("la compilazione è stata fermata").
stopped_note() {
  local e=${2:-o}
  if [[ -n $phase_signal ]]; then
    printf '%s è stat%s fermat%s dal segnale %s' "$1" "$e" "$e" "$phase_signal"
  else
    printf '%s è uscit%s con %d' "$1" "$e" "$phase_status"
  fi
}

# The path the teacher sees for the submission's folder as the kit was given it: the
# entry's name, and the folder inside it that holds the files.
shown_path() {
  display_name "$name${sub_dir#"$sub"}"
}

# Writes the row: row STATUS NOTE...; the checks' lines come from $work/checks. The note's
# parts are joined with " — " (never a ";", which the tests' CMake lists split at), and the paths of the box in them are the teacher's.
row() {
  local status=$1 part note=""
  shift
  for part in "$@"; do
    [[ -n $part ]] && note+="${note:+ — }$part"
  done
  local shown
  if [[ -n ${sub_dir:-} ]]; then
    shown=$(shown_path)
    note=${note//"$sub_dir"/"$shown"}
    note=${note//\/submission/"$shown"}
  fi
  # A copy's error names the entry in the teacher's folder, and its copy in the scratch.
  shown=$(display_name "$name")
  note=${note//"$sub"/"$shown"}
  note=${note//"$submissions/"/}
  {
    printf '%s\n' "${folder_of[$row_id]}"
    echo "$status"
    note=${note//[[:cntrl:]]/ }
    note=${note#"${note%%[! ]*}"} note=${note%"${note##*[! ]}"}
    echo "$note"
    [[ -f $work/checks ]] && cat -- "$work/checks"
  } >"$scratch/rows/$row_id"
}

# The kind of file a find(1) %y letter names, in a teacher's words.
special_kind() {
  case $1 in
    p) echo "una FIFO" ;;
    c) echo "un dispositivo a caratteri" ;;
    b) echo "un dispositivo a blocchi" ;;
    s) echo "un socket" ;;
    *) echo "un file speciale" ;;
  esac
}

# Unpacks the archive $1 into $sub inside a box, after reading its listing there too;
# sets unpack_error when it is refused, and unpack_status to the row's status.
unpack() {
  local archive=$1 kind listing
  unpack_error="" unpack_status="archivio non valido"
  mkdir -p "$work/archive"
  cp -- "$archive" "$work/archive/a" || { unpack_error="non si legge"; return 1; }
  chmod -R a+rX -- "$work/archive"
  case ${archive,,} in
    *.zip) kind=zip ;;
    *) kind=tar ;;
  esac
  local list_cmd sizes_cmd extract_cmd a=/submission/a o=/build
  if ((!sandbox)); then
    a="$work/archive/a" o=$sub
  fi
  # unzip exits 1 for a warning with the work done, such as the backslashes of an
  # archive made on Windows, which it turns into slashes.
  local worst=0
  if [[ $kind == zip ]]; then
    list_cmd=(unzip -Z1 "$a")
    sizes_cmd=(unzip -Zt "$a")
    extract_cmd=(unzip -q -o "$a" -d "$o")
    worst=1
  else
    list_cmd=(tar -tzf "$a")
    sizes_cmd=(tar -tvzf "$a")
    extract_cmd=(tar -xzf "$a" -C "$o" --no-same-owner --no-same-permissions)
  fi
  command -v "${list_cmd[0]}" >/dev/null || { unpack_error="manca ${list_cmd[0]} per aprirlo"; return 1; }
  listing=$(box "$id" 60 "$work/archive" "$sub" "${list_cmd[@]}" 2>"$work/unpack.err" | head -c 1000000)
  local status=$?
  if ((status > worst)) || [[ -z $listing ]]; then
    unpack_error="archivio rotto o vuoto"
    return 1
  fi
  local entry
  while IFS= read -r entry; do
    entry=${entry//\\//}
    if [[ $entry == /* || $entry =~ (^|/)\.\.(/|$) || $entry == ?:* ]]; then
      unpack_error="un percorso esce dalla cartella: $name/$entry"
      return 1
    fi
  done <<<"$listing"
  # Its files' kinds and sizes, before any is written: a bomb (a small archive of huge
  # files, or of countless ones) and a special file are refused unopened. tar's long
  # listing gives each entry's kind, size and name; zipinfo's totals line gives the
  # entries and their bytes (an archive of zip cannot hold a special file that unzip
  # makes; the unpacked folder is looked at too).
  box "$id" 60 "$work/archive" "$sub" "${sizes_cmd[@]}" >"$work/unpack.list" 2>>"$work/unpack.err"
  status=$?
  ((status > worst)) && { unpack_error="archivio rotto o vuoto"; return 1; }
  local verdict
  verdict=$(awk -v kind="$kind" -v most_bytes="$GRADE_ARCHIVE_BYTES" -v most_files="$GRADE_ARCHIVE_FILES" '
    kind == "zip" && / files?, [0-9]+ bytes uncompressed/ { files = $1; bytes = $3 }
    kind == "tar" {
      files++; bytes += $3
      type = substr($1, 1, 1)
      if (type ~ /[pcbs]/ && special == "") {
        name = $0
        for (i = 0; i < 5; i++) sub(/^[^ ]+ +/, "", name)
        special = type " " name
      }
    }
    END {
      if (special != "") print "special " special
      else if (files > most_files || bytes > most_bytes) printf "bomb %d %.1f\n", files, bytes / 1048576
    }' "$work/unpack.list")
  case $verdict in
    special\ *)
      verdict=${verdict#special }
      unpack_status="file speciale"
      unpack_error="$(special_kind "${verdict%% *}"), non un file: $name/${verdict#* }"
      return 1 ;;
    bomb\ *)
      verdict=${verdict#bomb }
      unpack_error="una bomba: l'archivio si aprirebbe in ${verdict#* } MiB e ${verdict%% *} voci, oltre i limiti di $((GRADE_ARCHIVE_BYTES >> 20)) MiB e $GRADE_ARCHIVE_FILES voci: non è stato aperto"
      return 1 ;;
  esac
  box "$id" 60 "$work/archive" "$sub" "${extract_cmd[@]}" >"$work/unpack.out" 2>&1
  status=$?
  ((status <= worst)) ||
    { unpack_error="archivio rotto: $(head -c 200 "$work/unpack.out" | tr '\n' ' ')"; return 1; }
  local link target
  while IFS= read -r -d '' link; do
    target=$(realpath -m --relative-base="$sub" -- "$link")
    if [[ $target == /* ]]; then
      unpack_error="un collegamento esce dalla cartella: $name/${link#"$sub"/}"
      return 1
    fi
  done < <(find "$sub" -type l -print0)
  special_file "$sub" && return 1
  return 0
}

# Fails unless FOLDER holds a special file (a FIFO, a device, a socket), and then sets
# unpack_status and unpack_error to say which.
special_file() {
  local found
  found=$(find "$1" ! -type f ! -type d ! -type l -printf '%y %P\n' -quit)
  [[ -n $found ]] || return 1
  unpack_status="file speciale"
  unpack_error="$(special_kind "${found%% *}"), non un file: $name/${found#* }"
}

# Copies a folder submission into $sub: regular files, folders and the links that stay
# inside it, never following a link. A special file (a FIFO, a device) is refused at
# once, unread.
copy_folder() {
  special_file "$1" && return 2
  cp -R -P -- "$1/." "$sub/" 2>"$work/copy.err" || return 1
  local link target
  while IFS= read -r -d '' link; do
    target=$(realpath -m --relative-base="$sub" -- "$link")
    [[ $target == /* ]] && rm -f -- "$link"
  done < <(find "$sub" -type l -print0)
  return 0
}

# The folder the kit is given: the submission's own, or the one folder it holds (an
# archive that wraps the files in a folder of the student's name), hidden entries
# (.DS_Store) and a Mac's __MACOSX aside.
solution_dir() {
  local d=$1 entries=()
  while true; do
    entries=()
    local e
    for e in "$d"/*; do
      [[ $(basename -- "$e") == __MACOSX ]] && continue
      entries+=("$e")
    done
    if ((${#entries[@]} == 1)) && [[ -d ${entries[0]} && ! -L ${entries[0]} ]]; then
      d=${entries[0]}
    else
      break
    fi
  done
  printf '%s' "$d"
}

# The judge: built by the template's build, which no submission's box can reach, or,
# without the box, by the submission's own build (whose code then runs unboxed anyway).
judge_program() {
  if ((sandbox)); then
    printf '%s' "$scratch/template/build/giudice"
  else
    printf '%s' "$build/giudice"
  fi
}

# Writes, in the build folder the box will see, the plan of each rule's calls, its values
# drawn from the grading's seed, which the box never sees.
plan_checks() {
  local judge r
  judge=$(judge_program)
  read_rules || return 1
  rm -rf -- "$build/piani" && mkdir -p -- "$build/piani" || return 1
  for r in "${!rule_number[@]}"; do
    [[ ${rule_number[$r]} == R00 ]] && continue
    rule_checked "$r" || continue
    "$judge" piano --regola="${rule_number[$r]}" --seme="$seed" \
      --piano="$build/piani/${rule_number[$r]}.txt" || return 1
  done
  chmod -R a+rX -- "$build/piani"
}

# Decides each rule outside the box, after it has ended, from what its driver observed:
# one line per check into $work/checks (TEST, status, the file of its message in the
# report), its messages into $out/controlli/. The box's files are copied first, capped and
# never through a link.
judge_checks() {
  local judge from="$build/osservazioni" seen="$work/osservazioni" f r number name status
  judge=$(judge_program)
  read_rules || return 1
  rm -rf -- "$seen" && mkdir -p -- "$seen" "$out/controlli" || return 1
  [[ -d $from && ! -L $from ]] || return 1
  for f in secondi R00.txt "${rule_number[@]/%/.txt}" "${rule_number[@]/%/.fine}"; do
    [[ -f $from/$f && ! -L $from/$f ]] && head -c $((8 << 20)) -- "$from/$f" >"$seen/$f"
  done
  [[ -f $seen/R00.txt ]] || return 1
  local seconds compiled=1 ending message
  seconds=$(head -c 20 -- "$seen/secondi" 2>/dev/null | tr -cd 0-9)
  : >"$work/checks"
  for r in "${!rule_number[@]}"; do
    number=${rule_number[$r]} name="${rule_number[$r]}.${rule_name[$r]}"
    message="$out/controlli/$name.txt"
    : >"$message"
    if [[ $number == R00 ]]; then
      head -c 20000 -- "$seen/R00.txt" >"$message"
      status=run
      if head -n 1 -- "$seen/R00.txt" | grep -q '^Regole: '; then status=fail compiled=0; fi
    elif ! rule_checked "$r"; then
      status=disabled
    elif ((!compiled)); then
      status=notrun
    else
      ending=$(head -c 200 -- "$seen/$number.fine" 2>/dev/null | tr -cd '[:alnum:] ')
      "$judge" giudica --regola="$number" --regole="$rules" --elenco="$kit/regole.tsv" \
        --seme="$seed" --osservazioni="$seen/$number.txt" --fine="$ending" \
        --secondi="${seconds:-5}" --trascrizione="$repo/tests/expected_transcript.txt" \
        2>&1 | head -c 20000 >"$message"
      case ${PIPESTATUS[0]} in
        0) status=run ;;
        1) status=fail ;;
        *) return 1 ;;
      esac
    fi
    printf '%s\t%s\tcontrolli/%s.txt\n' "$name" "$status" "$name" >>"$work/checks"
  done
}

# What a failing check's message tells of how the program ended, in a teacher's word:
# the kit's own sentences for a check it stopped and for a program that crashed.
kit_verdict() {
  local pattern word f file
  for pattern in 'non è finit[oa] entro|tempo scaduto=tempo scaduto' \
                 'si è interrott[oa]=si interrompe'; do
    word=${pattern#*=} pattern=${pattern%=*}
    while IFS=$'\t' read -r _ f file; do
      [[ $f == fail ]] || continue
      if grep -qE "$pattern" -- "$out/$file" 2>/dev/null; then
        echo "$word"
        return
      fi
    done <"$work/checks"
  done
}

kit_says() {  # whether a failing check's message matches the pattern $1
  local f file
  while IFS=$'\t' read -r _ f file; do
    [[ $f == fail ]] && grep -qE "$1" -- "$out/$file" 2>/dev/null && return 0
  done <"$work/checks"
  return 1
}

# Grades submission number $1 named $2 (a folder or an archive in $submissions), and then
# frees its box's folders.
grade_one() {
  grade_submission "$@"
  box_disks_release "$scratch/box/$(($1 + 1))"
  rm -rf -- "$scratch/box/$(($1 + 1))/build" "$scratch/box/$(($1 + 1))/tmp"
}

grade_submission() {
  local row_id=$1
  id=$(($1 + 1))  # box 0 is the template's
  local name=$2 source="$submissions/$2"
  sub_dir=""
  work="$scratch/box/$id"
  sub="$work/sub"
  build="$work/build"
  out=${out_of[$row_id]}
  if ! { mkdir -p -- "$sub" "$out" && box_disks "$build" "$work/tmp"; }; then
    row "errore del correttore" "non posso creare le cartelle del box"; return
  fi
  local uid=""
  if ((sandbox && EUID == 0)); then
    uid=$(box_uid "$id")
  fi

  # The submission's files, unpacked or copied.
  if [[ -d $source && ! -L $source ]]; then
    copy_folder "$source"
    case $? in
      0) ;;
      2) row "$unpack_status" "$unpack_error"; return ;;
      *) row "illeggibile" "$(head -c 200 "$work/copy.err" | tr '\n' ' ')"; return ;;
    esac
  elif [[ -f $source ]] && [[ ${source,,} == *.zip || ${source,,} == *.tar.gz || ${source,,} == *.tgz ]]; then
    [[ -n $uid ]] && chown "$uid" -- "$sub"
    unpack "$source" || { row "$unpack_status" "$unpack_error"; return; }
  else
    row "formato sconosciuto" "né una cartella né un archivio .zip, .tar.gz o .tgz"
    return
  fi
  # Fresh times, newer than the template's objects, so that every file of the submission
  # is built again whatever the times it came with.
  find "$sub" -type f -exec touch -c -- {} +
  chmod -R a+rX,go-w -- "$sub"
  sub_dir=$(solution_dir "$sub")
  # A folder that holds one archive alone (the zip a learner uploaded, in a folder of the
  # learner's name): the archive is the submission.
  local lone=("$sub_dir"/*)
  if ((${#lone[@]} == 1)) && [[ -f ${lone[0]} && ! -L ${lone[0]} ]] &&
     [[ ${lone[0],,} == *.zip || ${lone[0],,} == *.tar.gz || ${lone[0],,} == *.tgz ]]; then
    local archive="$work/${lone[0]##*/}"
    mv -- "${lone[0]}" "$archive" && find "$sub" -mindepth 1 -delete
    [[ -n $uid ]] && chown "$uid" -- "$sub"
    unpack "$archive" || { row "archivio non valido" "$unpack_error"; return; }
    find "$sub" -type f -exec touch -c -- {} +
    chmod -R a+rX,go-w -- "$sub"
    sub_dir=$(solution_dir "$sub")
  fi

  if ! find "$sub_dir" -type f -print -quit | grep -q .; then
    row "cartella vuota" "la consegna non contiene file"; return
  fi

  # The build folder: a copy of the template's, or a new one without the box.
  if ((sandbox)); then
    cp -a -- "$scratch/template/build/." "$build/" ||
      { row "errore del correttore" "non posso copiare il kit nel box ($((GRADE_BUILD_BYTES >> 20)) MiB)"; return; }
  fi
  [[ -n $uid ]] && chown -R "$uid" -- "$build"
  local src=/src/exercise solution=/submission bdir=/build
  if ((!sandbox)); then
    src="$scratch/src/exercise" solution="$sub_dir" bdir="$build"
  fi

  phase configura "$build_timeout" cmake -S "$src" -B "$bdir" -DAUTOMOBILE_SOLUTION="$solution" \
    -DAUTOMOBILE_RULES="$rules"
  if ((phase_timed_out)); then
    row "tempo scaduto" "la configurazione ha superato ${build_timeout} s" "$(box_events "$id" "$build" "$work/tmp")"; return
  elif ((phase_status)); then
    # The kit's own sentence for the files it did not find, or found twice.
    local why
    # CMake wraps it over lines, up to the empty line that ends the paragraph.
    why=$(awk '/^ *(Manca |Troppi candidati |La cartella )/ { on = 1 } on && /^ *$/ { exit }
      on { sub(/^ +/, ""); gsub(/  +/, " "); printf "%s%s", (n++ ? " " : ""), $0 }' "$work/configura.log" | head -c 400)
    if [[ -z $why && -n $phase_signal ]]; then
      row "compilazione interrotta" "$(stopped_note "la configurazione" a)" "$(box_events "$id" "$build" "$work/tmp")"; return
    fi
    if [[ $why == "Troppi candidati "* ]]; then
      row "file ambigui" "$why"; return
    fi
    row "file mancanti" "${why:-il kit non accetta la cartella (configura.log)}"; return
  fi
  phase compila "$build_timeout" cmake --build "$bdir"
  if ((phase_timed_out)); then
    row "tempo scaduto" "la compilazione ha superato ${build_timeout} s" "$(box_events "$id" "$build" "$work/tmp")"; return
  elif ((phase_status)); then
    row "compilazione interrotta" "$(stopped_note "la compilazione" a) (compila.log)" "$(box_events "$id" "$build" "$work/tmp")"; return
  fi
  # The kit's own logs of the learner's compiler, as kept in the build folder (regular
  # files only: the folder was the submission's to write).
  find "$build" -maxdepth 3 -type f -name '*.log' ! -path '*/CMakeFiles/*' ! -path '*/Testing/*' -print0 |
    while IFS= read -r -d '' log; do
      local kept=${log#"$build"/}
      head -c "$GRADE_LOG_BYTES" -- "$log" >"$out/kit-${kept//\//-}"
    done
  # The checks in two halves: inside the box only the driver, which makes the calls
  # that the judge planned and writes what it saw; outside, once the box has ended, the
  # judge, built without the submission's code, decides.
  rm -f -- "$work/checks"
  plan_checks || { row "errore del correttore" "il giudice non ha scritto i piani dei controlli"; return; }
  phase controlli "$run_timeout" cmake -DBUILD_DIR="$bdir" -DKIT="$src" -DRULES="$rules" \
    -P "$src/cmake/collect.cmake"
  local run_timed_out=$phase_timed_out run_cut=$phase_cut
  local events
  events=$(box_events "$id" "$build" "$work/tmp")
  judge_checks || rm -f -- "$work/checks"
  if [[ ! -s $work/checks ]]; then
    if ((run_timed_out)); then
      row "tempo scaduto" "i controlli hanno superato ${run_timeout} s" "$events"
    elif [[ -n $phase_signal ]]; then
      row "controlli interrotti" "$(stopped_note "il programma dei controlli"), e i controlli non sono finiti (controlli.log)" "$events"
    else
      row "controlli interrotti" "i controlli non hanno scritto i risultati (controlli.log)" "$events"
    fi
    return
  fi
  local r00
  r00=$(awk -F '\t' '$1 ~ /^R00\./ { print $2; exit }' "$work/checks")
  local verdict note=""
  if [[ $r00 == fail ]]; then
    verdict="non compila"
  elif ((run_timed_out)); then
    # The judge has judged what the driver saw before the wall clock ended the box.
    verdict="tempo scaduto" note="i controlli hanno superato ${run_timeout} s"
  elif [[ -n $phase_signal ]]; then
    verdict="controlli interrotti"
    note="$(stopped_note "il programma dei controlli"), e i controlli non sono finiti (controlli.log)"
  elif ((run_cut)) || [[ -n $(find "$build" "$work/tmp" -type f -size +$((GRADE_FILE_BYTES - 1))c -print -quit) ]] ||
       kit_says 'troppo lung|più di 1 MiB'; then
    # The log was cut, or a file of the box reached the largest size it may write.
    verdict="output troppo lungo"
  else
    verdict=$(kit_verdict)
  fi
  if [[ -z $verdict ]]; then
    local failed
    failed=$(awk -F '\t' '$2 == "fail"' "$work/checks" | wc -l)
    if ((failed == 0)); then verdict="tutte superate"
    elif ((failed == 1)); then verdict="1 regola non superata"
    else verdict="$failed regole non superate"
    fi
  fi
  row "$verdict" "$note" "$events"
}
