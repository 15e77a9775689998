#!/bin/bash
# What the package ships beside the programs, checked against the programs:
#   - the manual pages render without a warning, name every option, command
#     and value that the program's --help names, and list the exit statuses
#     its --help lists;
#   - the bash completion, loaded in a clean bash, answers a table of
#     command lines and offers every option of --help somewhere;
#   - the systemd user units pass systemd-analyze verify, and the timer's
#     calendar falls in the first days of the month.
#
#   docs_check.sh MANDIR COMPLETION UNITDIR BINDIR
#
# MANDIR holds NAME.1 or NAME.1.gz; COMPLETION is the completion file (or a
# link to it); BINDIR holds tabula, tabula-import and FPI. A check whose tool
# is missing (groff, man, systemd-analyze) or does not work here is skipped
# with a line saying so.
set -u

MANDIR=${1:?usage: docs_check.sh MANDIR COMPLETION UNITDIR BINDIR}
COMPLETION=${2:?missing the completion file}
UNITDIR=${3:?missing the folder of the user units}
BINDIR=${4:?missing the folder of the programs}
# Absolute, links kept: the completion may be loaded through one.
MANDIR=$(realpath -s "$MANDIR")
COMPLETION=$(realpath -s "$COMPLETION")
UNITDIR=$(realpath -s "$UNITDIR")
BINDIR=$(realpath -s "$BINDIR")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
skip() { echo "skipped: $*"; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

PROGRAMS=(tabula tabula-import FPI)
# Words besides the options that --help, the manual page and the completion
# must all know.
declare -A WORDS=(
  [tabula]="find id top card history assoluta femminile under20 under16 gainers"
  [tabula-import]="standard rapid blitz"
  [FPI]="0,1,"
)

page_of() {  # PROGRAM: its manual page file
  local page
  for page in "$MANDIR/$1.1" "$MANDIR/$1.1.gz"; do
    [[ -f $page ]] && { echo "$page"; return; }
  done
}

# The options a program's --help names.
help_options() { "$BINDIR/$1" --help | grep -o -- '--[a-z][a-z-]*' | sort -u; }

# The exit statuses a --help lists after "Exit status:", "Esito:" or "Stato
# d'uscita:", up to the next blank line.
help_statuses() {
  "$BINDIR/$1" --help | sed -n "/\(Exit status\|Esito\|Stato d'uscita\):/,/^\$/p" |
    grep -oE '(^|[ :;,])[0-9]( |$)' | tr -dc '0-9\n' | grep . | sort -u
}

# Whether TEXT holds WORD standing alone (not as part of a longer option).
holds_word() {  # TEXT WORD
  grep -qE -- "(^|[^a-z0-9,-])$(sed 's/[.]/\\./g' <<<"$2")([^a-z0-9-]|\$)" <<<"$1"
}

# --- manual pages -----------------------------------------------------------
if ! command -v groff >/dev/null; then
  skip "manual pages: groff is not installed"
else
  for program in "${PROGRAMS[@]}"; do
    page=$(page_of "$program")
    if [[ -z $page ]]; then
      fail "$program: no manual page in $MANDIR"
      continue
    fi
    warnings=$(zcat -f "$page" | groff -ww -man -z 2>&1)
    [[ -z $warnings ]] || fail "$program: groff warns: $warnings"
    if command -v man >/dev/null; then
      warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
      [[ -z $warnings ]] || fail "$program: man warns: $warnings"
    fi
    # One line a paragraph, so that no option is broken at a hyphen.
    text=$(zcat -f "$page" | groff -man -Tascii -rLL=2000n -P-cbou 2>/dev/null)
    for option in $(help_options "$program") ${WORDS[$program]}; do
      holds_word "$text" "$option" || fail "$program: the manual page does not name $option"
    done
    for word in ${WORDS[$program]}; do
      holds_word "$("$BINDIR/$program" --help)" "$word" ||
        fail "$program: --help does not name $word"
    done
    # The statuses of the EXIT STATUS section's list, one tag a line.
    listed=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text" | grep -oE '^ +[0-9] ' | tr -dc '0-9\n' |
      sort -u)
    helped=$(help_statuses "$program")
    [[ -n $helped && $listed == "$helped" ]] ||
      fail "$program: exit statuses: --help lists $(echo $helped), the manual page $(echo $listed)"
  done
fi

# --- bash completion ----------------------------------------------------------
mkdir -p "$WORK/folder/fide" "$WORK/folder/downloads"
touch "$WORK/folder/players_list.zip" "$WORK/folder/notes.pdf" "$WORK/folder/TABULA.TXT" \
  "$WORK/folder/ASS.TXT"
# Each case: the words of the command line, the last one being completed,
# then "=>" and the completions expected, in any order.
cat >"$WORK/cases" <<'EOF'
tabula '' => find id top card history
tabula t => top
tabula c => card
tabula h => history
tabula --csv '' => find id top card history
tabula top '' => assoluta femminile under20 under16 gainers
tabula top under => under20 under16
tabula --dir f => fide
tabula --dir = f => fide
tabula --dir fide '' => find id top card history
tabula top assoluta --fed ITA - => --dir --csv --count --rating --full
tabula top assoluta --rating '' => standard rapid blitz
tabula card 537001345 - => --dir --csv
tabula top assoluta --all --co => --count
tabula id 1503014 - => --dir --csv --full
tabula find ROSSI - => --dir --csv --fed --full
tabula - => --dir --help --version
tabula top assoluta '' =>
tabula top gainers - => --dir --csv --fed --all --count --rating --since
tabula top gainers --since '' =>
tabula history 1503014 - => --dir --csv --rating --svg
tabula history 1503014 --rating b => blitz
tabula history 1503014 --svg n => notes.pdf
tabula-import --rating '' => standard rapid blitz
tabula-import --rating = r => rapid
tabula-import --rating=b => --rating=blitz
tabula-import '' => ASS.TXT TABULA.TXT downloads fide players_list.zip
tabula-import players_list.zip '' => downloads fide
tabula-import players_list.zip fide '' =>
tabula-import --download '' => downloads fide
tabula-import --download - => --rating --rated-only --no-wait --url --force --month --to --base-url
tabula-import --rated-only - => --rating --force --no-wait --download --history --month
tabula-import --history - => --rating --rated-only --force --no-wait --month
FPI '' => 0,1,TABULA
FPI --no-wait '' => 0,1,TABULA
FPI 0,1,TABULA '' =>
FPI - => --no-wait --help --version
EOF
# The replies of every case, and of the contexts that offer options, from a
# bash that has loaded nothing but the completion file.
(
  cd "$WORK/folder" || exit 1
  COMPLETION="$COMPLETION" bash --norc --noprofile -c '
    source "$COMPLETION" || { echo "NOT LOADED"; exit 1; }
    for program in tabula tabula-import FPI; do
      complete -p "$program" >/dev/null || echo "NOT REGISTERED $program"
    done
    ask() {  # WORDS...: the sorted replies on one line
      COMP_WORDS=("$@")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      local function
      function=$(complete -p "$1" | sed -E "s/.* -F ([^ ]+) .*/\1/")
      "$function" 2>/dev/null
      ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
      echo
    }
    while IFS= read -r line; do
      eval "words=(${line%%=>*})"
      ask "${words[@]}"
    done <"'"$WORK/cases"'"
    echo OPTIONS tabula $(ask tabula -) $(ask tabula top assoluta -) $(ask tabula top gainers -) \
      $(ask tabula history 1 -)
    echo OPTIONS tabula-import $(ask tabula-import -) $(ask tabula-import --download -)
    echo OPTIONS FPI $(ask FPI -)
  '
) >"$WORK/replies" 2>&1
grep -q '^NOT LOADED' "$WORK/replies" && fail "the completion file does not load: $(cat "$WORK/replies")"
grep '^NOT REGISTERED' "$WORK/replies" | while read -r _ _ program; do
  echo "FAIL: the completion file does not complete $program" >&2
done
grep -q '^NOT REGISTERED' "$WORK/replies" && failures=$((failures + 1))
n=0
while IFS= read -r line; do
  n=$((n + 1))
  expected=$(tr ' ' '\n' <<<"${line#*=>}" | grep . | sort | tr '\n' ' ')
  got=$(grep -v '^OPTIONS\|^NOT REGISTERED' "$WORK/replies" | sed -n "${n}p")
  [[ $got == "$expected" ]] || fail "completion of ${line%%=>*}: expected [$expected], got [$got]"
done <"$WORK/cases"
for program in "${PROGRAMS[@]}"; do
  offered=$(grep "^OPTIONS $program " "$WORK/replies")
  for option in $(help_options "$program"); do
    holds_word "$offered" "$option" || fail "$program: the completion never offers $option"
  done
done

# --- systemd user units -------------------------------------------------------
service=$UNITDIR/tabula-update.service
timer=$UNITDIR/tabula-update.timer
for unit in "$service" "$timer"; do
  [[ -f $unit ]] || fail "no unit $unit"
done
if ! command -v systemd-analyze >/dev/null; then
  skip "user units: systemd-analyze is not installed"
elif [[ -f $service && -f $timer ]]; then
  # The service names the importer by name, for systemd to find in /usr/bin
  # or /usr/local/bin; here it is the one of BINDIR.
  mkdir -p "$WORK/units" "$WORK/runtime"
  sed "s|^ExecStart=tabula-import |ExecStart=$BINDIR/tabula-import |" "$service" \
    >"$WORK/units/tabula-update.service"
  cp "$timer" "$WORK/units/"
  printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$WORK/units/probe.service"
  verify() {
    (cd "$WORK/units" && XDG_RUNTIME_DIR=$WORK/runtime systemd-analyze --user --man=no verify "$@" 2>&1)
  }
  if ! probe=$(verify ./probe.service) || [[ -n $probe ]]; then
    skip "user units: systemd-analyze verify does not work here: $probe"
  else
    report=$(verify ./tabula-update.timer ./tabula-update.service) && [[ -z $report ]] ||
      fail "systemd-analyze verify: $report"
  fi
  grep -q '^ExecStart=tabula-import --download ' "$service" ||
    fail "the service does not run tabula-import --download"
  calendar=$(sed -n 's/^OnCalendar=//p' "$timer")
  days=$(systemd-analyze calendar --iterations 20 "$calendar" 2>/dev/null |
    grep -oE '(elapse|Iter\. #[0-9]+): [A-Za-z]+ [0-9]{4}-[0-9]{2}-[0-9]{2}' | awk -F- '{print $NF}' |
    sort -u | tr '\n' ' ')
  [[ $days == "01 02 03 04 05 06 07 " ]] ||
    fail "the timer ($calendar) should fall on days 01 to 07, falls on: $days"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "manual pages, completion and user units: all checks passed"
