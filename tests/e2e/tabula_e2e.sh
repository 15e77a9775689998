#!/bin/bash
# End-to-end tests: runs tabula in a detached tmux session of 80x25 on a
# private socket, in a temporary folder, types keys with send-keys and reads
# the screen with capture-pane.
#
#   tabula_e2e.sh CASE TABULA [FPI]
#
# CASE is one of the functions named case_* below; TABULA is the built
# program; FPI, when given, the built rebuild utility. Exits 0 when the case
# passes. Every wait polls the screen and gives up after $E2E_WAIT seconds.
set -u

export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset TMUX TMUX_PANE
# The test build carries the sanitizers; leak reports are not the point here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

E2E_WAIT=${E2E_WAIT:-20}
CASE=${1:?usage: tabula_e2e.sh CASE TABULA [FPI]}
TABULA=$(readlink -f "${2:?missing the tabula executable}")
FPI_BUILT=${3:+$(readlink -f "$3")}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tabula-e2e.XXXXXX") || exit 1
SOCKET="$WORK/tmux.sock"
cleanup() {
  tmux -S "$SOCKET" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL [$CASE]: $*" >&2
  if [ -S "$SOCKET" ]; then
    echo "--- screen ---" >&2
    screen >&2
    echo "--------------" >&2
  fi
  exit 1
}

# --- Folder and files ---------------------------------------------------

# TABULA.MAP holding only a 128-byte key header: keyPartLength 33 at offset
# 0, lastRecordNumber (little-endian, 4 bytes) at offset 1, zeros after.
write_map() {  # FILE COUNT
  local count=$2
  {
    printf '\041'
    printf "\\$(printf %03o $((count & 255)))"
    printf "\\$(printf %03o $(((count >> 8) & 255)))"
    printf "\\$(printf %03o $(((count >> 16) & 255)))"
    printf "\\$(printf %03o $(((count >> 24) & 255)))"
    head -c 123 /dev/zero
  } >"$1"
}

# One 66-byte player record: code, name, title, federation, rating, games,
# birth date, flag, spare, tail.
write_player() {  # CODE NAME TITLE FED RATING GAMES BIRTH FLAG
  printf '%-8.8s%-32.32s%-2.2s%-3.3s%-4.4s%-3.3s%-8.8s%-2.2s%-2.2s%-2.2s' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "" ""
}

# The program runs from the test folder, so that a stand-in FPI beside it is
# the one found. run.sh keeps its process id and, once it ends, prints its
# exit status and the terminal modes it left behind.
prepare_folder() {
  cp "$TABULA" "$WORK/tabula" || fail "cannot copy $TABULA"
  cat >"$WORK/run.sh" <<'EOF'
sh -c 'echo $$ >tabula.pid; exec ./tabula'
status=$?
modes=$(stty -a | tr -s ' ;' '\n\n' | grep -xE -- '-?(icanon|echo|isig|icrnl|opost)' | tr '\n' ' ')
echo "EXIT=$status MODES=$modes"
EOF
}

# --- tmux ---------------------------------------------------------------

start_shell() {  # [COLUMNS ROWS]
  local columns=${1:-80} rows=${2:-25}
  tmux -S "$SOCKET" -f /dev/null new-session -d -x "$columns" -y "$rows" -s e2e \
    -c "$WORK" "env -u ENV PS1='e2e\$ ' sh" || fail "tmux did not start"
  wait_for_text 'e2e$'
}

start_tabula() {  # [COLUMNS ROWS]
  start_shell "$@"
  tmux -S "$SOCKET" send-keys -t e2e -l 'sh run.sh'
  tmux -S "$SOCKET" send-keys -t e2e Enter
}

keys() { tmux -S "$SOCKET" send-keys -t e2e "$@"; }
screen() { tmux -S "$SOCKET" capture-pane -p -t e2e; }
alternate_on() { tmux -S "$SOCKET" display -p -t e2e '#{alternate_on}'; }

wait_for_text() {  # TEXT
  local deadline=$((SECONDS + E2E_WAIT))
  until screen | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || fail "\"$1\" never appeared"
    sleep 0.1
  done
}

# Row ROW (1-25), from column COLUMN, reads TEXT.
expect_at() {  # ROW COLUMN TEXT
  local line
  line=$(screen | sed -n "$1p")
  line=$(printf '%-80s' "$line")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] ||
    fail "row $1, column $2: expected \"$3\", found \"${line:$(($2 - 1)):${#3}}\""
}

repeat() {  # TEXT COUNT
  local out="" i
  for ((i = 0; i < $2; i++)); do out+=$1; done
  printf '%s' "$out"
}

# The main menu is up, with the given count.
wait_for_menu() {  # COUNT
  wait_for_text "L'Archivio contiene num.  $1 giocatori"
  expect_at 1 1 "╔$(repeat ═ 78)╗"
  expect_at 2 1 "║             "
  expect_at 2 15 " PROGRAMMA PER CONSULTARE ARCHIVIO ELO  FIDE  "
  expect_at 2 80 "║"
  expect_at 5 1 "║ ┌$(repeat ─ 74)┐ ║"
  expect_at 6 1 "║ │$(repeat ' ' 74)│ ║"
  expect_at 10 1 "║ │"
  expect_at 10 20 "  C   =   Consulta Archivio "
  expect_at 12 20 "  L   =   LETTURA  CLASSIFICHE"
  expect_at 14 20 "  U   =   Uscita dal programma"
  expect_at 16 20 "  4   =   Ricostruzione chiavi"
  expect_at 18 10 "L'Archivio contiene num.  $1 giocatori "
  expect_at 18 78 "│ ║"
  expect_at 22 1 "║ └$(repeat ─ 74)┘ ║"
  expect_at 23 1 "╚$(repeat ═ 78)╝"
  [ "$(alternate_on)" = 1 ] || fail "the program is not on the alternate screen"
}

# The program has ended with STATUS (a number, or "nonzero") and left the
# terminal as it found it: main screen with the shell's lines back, modes
# of a cooked terminal.
expect_ended() {  # STATUS
  wait_for_text "EXIT="
  local result status
  # Not anchored: keys typed after the end may have been echoed before it.
  result=$(screen | grep -oE 'EXIT=[0-9]+ .*' | tail -1)
  status=${result#EXIT=}
  status=${status%% *}
  if [ "$1" = nonzero ]; then
    [ "$status" != 0 ] || fail "exit status 0, expected non-zero"
  else
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
  fi
  local mode
  for mode in icanon echo isig icrnl opost; do
    case " ${result#* MODES=} " in
      *" $mode "*) ;;
      *) fail "terminal mode $mode not restored: $result" ;;
    esac
  done
  [ "$(alternate_on)" = 0 ] || fail "still on the alternate screen"
  # With its history: a sanitizer's report may have scrolled it up.
  tmux -S "$SOCKET" capture-pane -p -t e2e -S - | grep -qF 'e2e$ sh run.sh' ||
    fail "the shell's screen did not come back"
  if screen | grep -qF '═'; then fail "the program's screen is still showing"; fi
}

# The screen stays as it is while the program deals with what was typed:
# watched for a second.
expect_unchanged() {  # SCREEN
  local i
  for i in $(seq 10); do
    [ "$(screen)" = "$1" ] || fail "the screen changed"
    sleep 0.1
  done
}

# A stand-in rebuild utility: prints its command line and writes a new key
# header with a count of 5678.
write_stand_in_fpi() {
  cat >"$WORK/FPI" <<'EOF'
#!/bin/sh
echo "FPI di prova: $*"
printf '\041\056\026\000\000' >TABULA.MAP
head -c 123 /dev/zero >>TABULA.MAP
EOF
  chmod +x "$WORK/FPI"
}

# --- Cases --------------------------------------------------------------

# The text shown in black on white on row ROW (the first such stretch).
reverse_text() {  # ROW
  tmux -S "$SOCKET" capture-pane -e -p -t e2e | sed -n "$1p" |
    sed -n 's/^[^\x1b]*\(\x1b\[[0-9;]*m\)*\x1b\[\([0-9;]*;\)\{0,1\}47m\([^\x1b]*\).*/\3/p'
}

case_menu() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1234
  start_tabula
  wait_for_menu 1234
  [ "$(reverse_text 2)" = " PROGRAMMA PER CONSULTARE ARCHIVIO ELO  FIDE  " ] ||
    fail "row 2: the title is not in reverse colours: \"$(reverse_text 2)\""
  local status
  status=$(reverse_text 25)
  [ ${#status} -eq 33 ] && [ "${status:0:1}" = " " ] ||
    fail "row 25: reverse colours on \"$status\", expected columns 1 to 33"
  [ -z "$(reverse_text 18)" ] || fail "row 18 is not in normal colours"
  keys U
  expect_ended 0
}

# An empty folder: the menu says what to do, on a row it leaves empty.
case_no_key_file() {
  prepare_folder
  start_tabula
  wait_for_menu 0
  expect_at 3 1 "║      Archivio vuoto: copiare TABULA.TXT in questa cartella e premere \$       ║"
  keys u
  expect_ended 0
}

# A player file one record longer than its index counts.
case_stale_index() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1
  {
    write_player 2800001 "Rossi, Mario" GM ITA 2510 12 01.01.80 ""
    write_player 2800002 "Bianchi, Anna" WM ITA 2200 9 02.02.95 w
  } >"$WORK/TABULA.TXT"
  start_tabula
  wait_for_menu 1
  expect_at 3 1 "║Attenzione: l'indice non corrisponde a TABULA.TXT: premere \$ per ricostruirlo ║"
  keys U
  expect_ended 0
}

# Keys the menu does not know, one-byte and multi-code, change nothing and
# do not end the program: a "$" typed after them still starts the rebuild.
case_ignored_keys() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1234
  write_stand_in_fpi
  start_tabula
  wait_for_menu 1234
  local menu
  menu=$(screen)
  keys 4 x Enter Space BSpace
  keys Up Down Left Right Home End PageUp PageDown IC DC F1 F5 F12 S-Up C-Right
  keys M-x M-Up
  expect_unchanged "$menu"
  [ "$(alternate_on)" = 1 ] || fail "the program ended"
  keys '$'
  wait_for_text "batti un tasto"
  keys x
  wait_for_menu 5678
  keys U
  expect_ended 0
}

case_rebuild_with_stand_in() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1234
  write_stand_in_fpi
  start_tabula
  wait_for_menu 1234
  keys '$'
  wait_for_text "batti un tasto"
  screen | grep -qxF "FPI di prova: 0,1,TABULA" || fail "the utility's output is not on the screen"
  screen | grep -qE '^   CHIAVI RICOSTRUITE !!! *$' || fail "no closing message"
  screen | grep -qE '^ {14}batti un tasto$' || fail "no key-wait prompt at column 15"
  [ "$(alternate_on)" = 1 ] || fail "the program left the alternate screen"
  keys Escape  # any key, Escape included, ends the prompt
  wait_for_menu 5678
  keys U
  expect_ended 0
}

# A utility that fails, then one that cannot be found: its own words stay
# on the screen, and the closing message says that the keys were not rebuilt.
case_rebuild_failing() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1234
  cat >"$WORK/FPI" <<'EOF'
#!/bin/sh
echo "FPI di prova: TABULA.TXT manca" >&2
exit 1
EOF
  chmod +x "$WORK/FPI"
  start_tabula
  local complaint
  for complaint in "FPI di prova: TABULA.TXT manca" "FPI: not found"; do
    wait_for_menu 1234
    keys '$'
    wait_for_text "batti un tasto"
    screen | grep -qF "$complaint" || fail "\"$complaint\" is not on the screen"
    screen | grep -qE '^   CHIAVI NON RICOSTRUITE !!! *$' || fail "no closing message of a failure"
    if screen | grep -qF 'CHIAVI RICOSTRUITE'; then fail "a failure reported as success"; fi
    keys x
    rm -f "$WORK/FPI"
  done
  wait_for_menu 1234
  keys U
  expect_ended 0
}

case_rebuild_with_fpi() {
  [ -n "$FPI_BUILT" ] || fail "no FPI executable given"
  prepare_folder
  cp "$FPI_BUILT" "$WORK/FPI" || fail "cannot copy $FPI_BUILT"
  {
    write_player 2800001 "Rossi, Mario" GM ITA 2510 12 01.01.80 ""
    write_player 2800002 "Bianchi, Anna" WM ITA 2200 9 02.02.95 w
    write_player 2800003 "Verdi, Luca" "" SUI 1980 20 03.03.05 ""
  } >"$WORK/TABULA.TXT"
  start_tabula
  wait_for_menu 0
  keys '$'
  wait_for_text "batti un tasto"
  screen | grep -qE '^   CHIAVI RICOSTRUITE !!! *$' || fail "no closing message"
  keys x
  wait_for_menu 3
  keys U
  expect_ended 0
}

# Each way out, one program each.
case_ways_out() {
  local way
  for way in U u Escape C-c TERM HUP SEGV; do
    tmux -S "$SOCKET" kill-server >/dev/null 2>&1
    rm -f "$WORK/tabula.pid"
    prepare_folder
    write_map "$WORK/TABULA.MAP" 1234
    start_tabula
    wait_for_menu 1234
    case $way in
      U | u | Escape)
        keys "$way"
        expect_ended 0
        ;;
      C-c)
        keys C-c
        expect_ended 130
        ;;
      TERM | HUP)
        kill -s "$way" "$(cat "$WORK/tabula.pid")" || fail "cannot signal the program"
        expect_ended $((128 + $(kill -l "$way")))
        ;;
      SEGV)
        kill -s SEGV "$(cat "$WORK/tabula.pid")" || fail "cannot signal the program"
        # Killed by the signal, or, under the sanitizers, ended by their
        # report: non-zero either way.
        expect_ended nonzero
        ;;
    esac
  done
}

# An Escape key held down (auto-repeat, presses 25 ms apart) ends the
# program at the first press.
case_escape_repeat() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1234
  start_tabula
  wait_for_menu 1234
  local i
  for i in 1 2 3 4 5 6; do
    keys Escape
    sleep 0.025
  done
  expect_ended 0
}

# A key typed while the window is too small is not acted on unseen.
case_small_window() {
  prepare_folder
  write_map "$WORK/TABULA.MAP" 1234
  start_tabula 60 20
  wait_for_text "Finestra troppo piccola"
  keys C
  sleep 0.3
  tmux -S "$SOCKET" resize-window -t e2e -x 80 -y 25
  wait_for_menu 1234
  expect_unchanged "$(screen)"
  keys U
  expect_ended 0
}

case_no_terminal() {
  local status
  (cd "$WORK" && "$TABULA" </dev/null >"$WORK/out" 2>"$WORK/err")
  status=$?
  [ $status -ne 0 ] || fail "exit status 0 without a terminal"
  grep -q "serve un terminale" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
  [ ! -s "$WORK/out" ] || fail "wrote to stdout: $(cat "$WORK/out")"
}

# --help and --version answer on standard output; any other argument is
# refused with one line on standard error, without taking the terminal.
case_command_line() {
  local status
  "$TABULA" --help >"$WORK/out" 2>"$WORK/err" </dev/null
  status=$?
  [ $status -eq 0 ] || fail "--help: exit status $status"
  grep -q "^Usage: tabula" "$WORK/out" || fail "--help: $(cat "$WORK/out")"
  [ ! -s "$WORK/err" ] || fail "--help wrote to stderr: $(cat "$WORK/err")"
  "$TABULA" --version >"$WORK/out" 2>"$WORK/err" </dev/null
  status=$?
  [ $status -eq 0 ] && [ "$(cat "$WORK/out")" = "tabula Rel. 2002" ] ||
    fail "--version: status $status, \"$(cat "$WORK/out")\""
  "$TABULA" --aiuto >"$WORK/out" 2>"$WORK/err" </dev/null
  status=$?
  [ $status -eq 2 ] || fail "wrong argument: exit status $status"
  [ "$(wc -l <"$WORK/err")" -eq 1 ] && grep -qF -- '"--aiuto"' "$WORK/err" ||
    fail "wrong argument: stderr \"$(cat "$WORK/err")\""
  [ ! -s "$WORK/out" ] || fail "wrong argument wrote to stdout: $(cat "$WORK/out")"
}

command -v tmux >/dev/null || fail "tmux is not installed"
declare -F "case_$CASE" >/dev/null || fail "no such case"
"case_$CASE"
echo "PASS [$CASE]"
