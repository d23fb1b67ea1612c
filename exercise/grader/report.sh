# shellcheck shell=bash
# shellcheck disable=SC2154 # reads the variables and arrays exercise/grade sets before sourcing it
# The three reports, from the rows of $scratch/rows and the kit's list of rules.
# Sourced by exercise/grade.

# The kit's rules, read from its regole.tsv: rule_number, rule_name, rule_sets,
# rule_it, rule_en, one entry per rule in the file's order.
read_rules() {
  rule_number=() rule_name=() rule_sets=() rule_it=() rule_en=()
  local number name sets it en
  while IFS=$'\t' read -r number name sets it en _; do
    number=${number%$'\r'}
    [[ -z $number || $number == \#* ]] && continue
    rule_number+=("$number") rule_name+=("$name") rule_sets+=("$sets")
    rule_it+=("${it%$'\r'}") rule_en+=("${en%$'\r'}")
  done <"$kit/regole.tsv"
  ((${#rule_number[@]})) || return 1
}

# A rule's column heading: the compile check and the demonstration by what they are,
# the others by number.
rule_heading() {
  local i=$1
  if [[ ${rule_number[$i]} == R00 ]]; then echo compila
  elif [[ ${rule_name[$i]} == main.* ]]; then echo trascrizione
  else echo "${rule_number[$i]}"
  fi
}

rule_checked() {  # whether the chosen set checks rule i
  [[ ${rule_sets[$1]} != progetto || $rules == progetto ]]
}

# The result words, the same in the three reports.
result_word() {
  case $1 in
    run) echo "sì" ;;
    fail) echo "no" ;;
    disabled) echo "esclusa" ;;
    *) echo "non eseguita" ;;
  esac
}

html() {  # escapes its argument for HTML text and attributes
  local s=$1
  s=${s//&/&amp;} s=${s//</&lt;} s=${s//>/&gt;} s=${s//\"/&quot;} s=${s//\'/&#39;}
  printf '%s' "$s"
}

# One CSV field: quoted when it must be, and never read as a formula. A field that a
# spreadsheet would run (it begins with = + - @, a tab or a carriage return) begins with
# a WORD JOINER (U+2060), which shows nothing: the name reads as it is, and is text.
csv() {
  local s=$1
  [[ $s == [=+@-]* || $s == $'\t'* || $s == $'\r'* ]] && s=$'\xe2\x81\xa0'"$s"
  if [[ $s == *[,\"$'\n'$'\r']* || $s == " "* || $s == *" " || ${2:-} == quote ]]; then
    s="\"${s//\"/\"\"}\""
  fi
  printf '%s' "$s"
}

md() {  # one Markdown table cell
  local s=$1
  s=${s//\\/\\\\} s=${s//|/\\|} s=${s//</&lt;} s=${s//\*/\\*} s=${s//_/\\_} s=${s//\`/\\\`}
  printf '%s' "$s"
}

url() {  # percent-encodes a path segment
  local LC_ALL=C s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    if [[ $c == [A-Za-z0-9._~-] ]]; then out+=$c; else out+=$(printf '%%%02X' "'$c"); fi
  done
  printf '%s' "$out"
}

# Reads row i: sets row_name, row_status, row_note, row_result[rule] and row_file[rule].
read_row() {
  local f="$scratch/rows/$1" test status file number
  unset row_result row_file
  declare -gA row_result=() row_file=()
  if [[ ! -f $f ]]; then  # the submission's job ended before it wrote its row
    row_name=${folder_of[$1]} row_status="errore del correttore"
    row_note="il controllo della consegna si è fermato senza un risultato"
    return
  fi
  { IFS= read -r row_name; IFS= read -r row_status; IFS= read -r row_note
    while IFS=$'\t' read -r test status file; do
      number=${test%%.*}
      row_result[$number]=$status row_file[$number]=$file
    done; } <"$f"
}

write_reports() {
  read_rules || return
  local title="regole $rules"
  ((sandbox)) || title+=", SENZA BOX: il codice è stato eseguito senza isolamento (--no-sandbox)"
  if ((${#box_missing[@]})); then  # caps this machine does not allow (box.sh)
    local missing
    printf -v missing '%s, ' "${box_missing[@]}"
    title+=", SENZA I LIMITI DEL BOX INTERO: ${missing%, } (restano i limiti di ogni processo)"
  fi
  local date
  date=${report_date:-$(date -u '+%Y-%m-%d %H:%M UTC')}  # when the results were made
  # The score counts the rules; the compile step, R00, has its column but no point.
  local n=${#rule_number[@]} checked=0 r i
  for ((r = 0; r < n; r++)); do
    [[ ${rule_number[$r]} != R00 ]] && rule_checked "$r" && checked=$((checked + 1))
  done

  local md_out="$report/results.md" csv_out="$report/results.csv" html_out="$report/results.html"
  local head_md="| studente | stato |" rule_md="|---|---|" head_csv
  head_csv="$(csv "studente ($title)" quote),stato"
  for ((r = 0; r < n; r++)); do
    head_md+=" $(rule_heading "$r") |" rule_md+="---|"
    head_csv+=",$(rule_heading "$r")"
  done
  head_md+=" superate |" rule_md+="---|"
  head_csv+=",superate,su,nota"

  local body_md="" body_csv="" body_html="" notes_md=""
  for i in "${!names[@]}"; do
    read_row "$i"
    local passed=0 line_md line_csv line_html folder=${folder_of[$i]}
    line_md="| $(md "$row_name") | $(md "$row_status") |"
    line_csv="$(csv "$row_name" quote),$(csv "$row_status")"
    local state_class=bad
    [[ $row_status == "tutte superate" ]] && state_class=good
    line_html="<tr><th scope=\"row\"><a href=\"$(url "$folder")/\">$(html "$row_name")</a></th>"
    line_html+="<td class=\"state $state_class\" title=\"$(html "$row_note")\">$(html "$row_status")"
    [[ $row_note ]] && line_html+="<div class=\"note\">$(html "$row_note")</div>"
    line_html+="</td>"
    for ((r = 0; r < n; r++)); do
      local number=${rule_number[$r]} status word
      status=${row_result[$number]:-}
      rule_checked "$r" || status=disabled
      [[ $status == run && $number != R00 ]] && passed=$((passed + 1))
      word=$(result_word "$status")
      line_md+=" $word |"
      line_csv+=",$(csv "$word")"
      case $status in
        run|fail)
          # The kit's message: a failure's, shown on a click or on hover; what a
          # passing check says (which form of a rule the car follows), on hover.
          local message="" class=pass
          [[ $status == fail ]] && class=fail
          [[ -n ${row_file[$number]:-} && -f "$report/$folder/${row_file[$number]}" ]] &&
            message=$(head -c 20000 -- "$report/$folder/${row_file[$number]}")
          if [[ -n $message && $status == run ]]; then
            line_html+="<td class=\"$class\" title=\"$(html "${message:0:2000}")\">$word</td>"
          elif [[ -n $message ]]; then
            line_html+="<td class=\"$class\" title=\"$(html "${message:0:2000}")\"><details><summary>$word</summary><pre>$(html "$message")</pre></details></td>"
          else
            line_html+="<td class=\"$class\">$word</td>"
          fi ;;
        disabled) line_html+="<td class=\"excluded\">$word</td>" ;;
        *) line_html+="<td class=\"notrun\" title=\"$word\">–</td>" ;;
      esac
    done
    line_md+=" $passed/$checked |"
    line_csv+=",$passed,$checked,$(csv "$row_note")"
    line_html+="<td class=\"total\">$passed/$checked</td></tr>"
    body_md+="$line_md"$'\n' body_csv+="$line_csv"$'\n' body_html+="$line_html"$'\n'
    [[ $row_note ]] && notes_md+="- $(md "$row_name"): $(md "$row_note")"$'\n'
  done

  {
    echo "# Risultati: $title, seme $seed ($date)"
    echo
    echo "$head_md"
    echo "$rule_md"
    printf '%s' "$body_md"
    if [[ $notes_md ]]; then
      echo
      echo "Note:"
      echo
      printf '%s' "$notes_md"
    fi
    echo
    echo "Regole: results.html; i log di ogni consegna nella sua cartella."
  } >"$md_out" || return
  {
    printf '\xef\xbb\xbf'  # UTF-8's BOM: spreadsheets then read the accents right
    echo "$head_csv"
    printf '%s' "$body_csv"
  } >"$csv_out" || return

  local rules_html="" sets
  for ((r = 0; r < n; r++)); do
    case ${rule_sets[$r]} in
      entrambi) sets="progetto, esercizio" ;;
      due-forme) sets="progetto, esercizio (due forme)" ;;
      progetto) sets="progetto" ;;
      *) sets=${rule_sets[$r]} ;;
    esac
    rules_html+="<tr><th scope=\"row\">$(html "${rule_number[$r]}")</th><td><code>$(html "${rule_number[$r]}.${rule_name[$r]}")</code></td><td>$(html "$sets")</td><td>$(html "${rule_it[$r]}")</td><td lang=\"en\">$(html "${rule_en[$r]}")</td></tr>"$'\n'
  done
  local heads_html="" 
  for ((r = 0; r < n; r++)); do
    heads_html+="<th scope=\"col\" title=\"$(html "${rule_it[$r]}")\">$(html "$(rule_heading "$r")")</th>"
  done
  {
    cat <<EOF
<!DOCTYPE html>
<html lang="it">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Risultati: $(html "$title")</title>
<style>
body { font-family: system-ui, sans-serif; margin: 1em; color: #1a1a1a; }
h1 { font-size: 1.4em; }
/* The table scrolls in its own box, its header row and names column in view. */
.tabella { overflow: auto; max-height: 85vh; max-width: 100%; margin: 1em 0; border: 1px solid #ccc; }
table { border-collapse: separate; border-spacing: 0; }
th, td { border-right: 1px solid #ccc; border-bottom: 1px solid #ccc; padding: 0.3em 0.5em; text-align: left; vertical-align: top; }
thead th { background: #eee; }
#risultati thead th { position: sticky; top: 0; z-index: 2; }
#risultati tbody th { position: sticky; left: 0; z-index: 1; background: #fff; }
#risultati thead th:first-child { left: 0; z-index: 3; }
/* Names and statuses wrap, a name of no spaces too, in columns no narrower than a word. */
#risultati tbody th { min-width: 8em; max-width: 12em; overflow-wrap: anywhere; }
td.state { min-width: 7em; max-width: 11em; overflow-wrap: anywhere; }
#risultati td, #risultati th { padding: 0.3em 0.4em; }
td.pass, td.fail, td.notrun, td.excluded { white-space: nowrap; }
/* A message opens in a panel over the page, the table as wide as before. */
details:not([open]) > pre { display: none; }
details[open] > pre { position: fixed; left: 1.5em; right: 1.5em; bottom: 1em; max-height: 45vh;
  overflow: auto; z-index: 4; margin: 0; padding: 0.8em; background: #fffdf5; border: 2px solid #9a1b12;
  max-width: none; box-shadow: 0 0.3em 1em rgba(0, 0, 0, 0.3); white-space: pre-wrap; }
details[open] > summary { outline: 2px solid #9a1b12; }
td.pass { background: #d7f5d9; }
td.fail { background: #f9d4d2; }
td.notrun, td.excluded { background: #f1f1f1; color: #666; }
td.state.good { color: #14671c; }
td.state.bad { color: #9a1b12; font-weight: 600; }
td.total { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.note { font-weight: normal; color: #555; font-size: 0.85em; }
summary { cursor: pointer; }
pre { white-space: pre-wrap; max-width: 60em; font-size: 0.85em; }
.warning { background: #fff1c2; border: 1px solid #d9b200; padding: 0.5em; }
</style>
</head>
<body>
<h1 id="titolo">Risultati: $(html "$title")</h1>
EOF
    ((sandbox)) || echo '<p class="warning">Le consegne sono state compilate ed eseguite senza box (--no-sandbox).</p>'
    cat <<EOF
<p>Insieme di regole: <strong>$(html "$rules")</strong>. Data: $(html "$date"). Consegne: ${#names[@]}.
Passando sopra una casella «no», o facendoci clic, si legge il messaggio del kit; «–» è un controllo non eseguito
(la consegna non compila, o il kit non ha potuto controllarla); su una casella «sì» si legge, quando c'è, che cosa dice il controllo (per esempio quale forma della regola segue l'auto); il nome porta ai log della consegna.
«superate» conta le regole; la compilazione ha la sua colonna, «compila».</p>
<div class="tabella">
<table id="risultati">
<thead><tr><th scope="col">studente</th><th scope="col">stato</th>$heads_html<th scope="col">superate</th></tr></thead>
<tbody>
$body_html</tbody>
</table>
</div>
<h2>Le regole</h2>
<table id="regole">
<thead><tr><th scope="col">numero</th><th scope="col">controllo</th><th scope="col">insiemi</th><th scope="col">regola</th><th scope="col" lang="en">rule</th></tr></thead>
<tbody>
$rules_html</tbody>
</table>
</body>
</html>
EOF
  } >"$html_out"
}
