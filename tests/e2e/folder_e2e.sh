#!/bin/bash
# The archive's folder shared by real processes: writers that wait for each
# other, answers for scripts that run while imports commit, and hostile
# entries planted at the names the programs open and create.
#
#   folder_e2e.sh CASE TABULA FPI TABULA-IMPORT GENLIST
set -u

CASE=${1:?usage: folder_e2e.sh CASE TABULA FPI TABULA-IMPORT GENLIST}
TABULA=$(readlink -f "${2:?missing tabula}")
FPI=$(readlink -f "${3:?missing FPI}")
IMPORT=$(readlink -f "${4:?missing tabula-import}")
GENLIST=$(readlink -f "${5:?missing genlist}")

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL ($CASE): $*" >&2
  exit 1
}

# An official list of N players from SEED, imported into FOLDER.
make_list() {  # N SEED FILE
  "$GENLIST" --official "$1" "$2" "$3" >/dev/null || fail "genlist $*"
}

import_into() {  # LIST FOLDER
  "$IMPORT" "$1" "$2" >"$WORK/import.out" 2>&1 || fail "import of $1: $(cat "$WORK/import.out")"
}

case_writers_wait() {
  mkdir "$WORK/a"
  make_list 3000 1 "$WORK/list1.txt"
  import_into "$WORK/list1.txt" "$WORK/a"
  cd "$WORK/a" || fail "cd"
  # Another writer holds the folder (the same lock the programs take).
  flock "$WORK/a" sleep 2 &
  local holder=$!
  sleep 0.3
  local status
  "$FPI" --no-wait 0,1,TABULA >/dev/null 2>"$WORK/nowait.err"
  status=$?
  [ $status -eq 1 ] || fail "FPI --no-wait: exit $status"
  grep -q "un altro programma sta scrivendo questa cartella" "$WORK/nowait.err" ||
    fail "FPI --no-wait said: $(cat "$WORK/nowait.err")"
  "$IMPORT" --no-wait "$WORK/list1.txt" "$WORK/a" >/dev/null 2>"$WORK/nowait.err"
  status=$?
  [ $status -eq 1 ] || fail "tabula-import --no-wait: exit $status"
  grep -q "another program (an import or FPI) is writing this folder; nothing replaced" \
    "$WORK/nowait.err" || fail "tabula-import --no-wait said: $(cat "$WORK/nowait.err")"
  # Two writers start while the folder is held: both wait, saying so, then
  # both run, one after the other.
  make_list 4000 2 "$WORK/list2.txt"
  "$FPI" 0,1,TABULA >"$WORK/fpi.out" 2>"$WORK/fpi.err" &
  local fpi=$!
  "$IMPORT" "$WORK/list2.txt" "$WORK/a" >"$WORK/imp.out" 2>"$WORK/imp.err" &
  local imp=$!
  wait $fpi || fail "FPI failed: $(cat "$WORK/fpi.err")"
  wait $imp || fail "tabula-import failed: $(cat "$WORK/imp.err")"
  wait $holder
  grep -q "attendo che finisca" "$WORK/fpi.err" || fail "FPI did not say it waited"
  grep -q "waiting for it to finish" "$WORK/imp.err" || fail "tabula-import did not say it waited"
  # One set, whole: the answers trust it.
  "$TABULA" top assoluta --all --count 3 >/dev/null 2>"$WORK/top.err" ||
    fail "the set is not trusted: $(cat "$WORK/top.err")"
  ls "$WORK/a" | grep -q NEW && fail "new files left: $(ls "$WORK/a")"
  return 0
}

case_answers_during_commits() {
  mkdir "$WORK/a"
  make_list 20000 1 "$WORK/list1.txt"
  make_list 20000 2 "$WORK/list2.txt"
  local id
  id=$(sed -n 3p "$WORK/list1.txt" | cut -c1-9 | tr -d ' ')
  import_into "$WORK/list2.txt" "$WORK/a"
  "$TABULA" --dir "$WORK/a" top assoluta --all --count 5 >"$WORK/top2" || fail "top on list 2"
  "$TABULA" --dir "$WORK/a" id "$id" >"$WORK/id2"
  import_into "$WORK/list1.txt" "$WORK/a"
  "$TABULA" --dir "$WORK/a" top assoluta --all --count 5 >"$WORK/top1" || fail "top on list 1"
  "$TABULA" --dir "$WORK/a" id "$id" >"$WORK/id1" || fail "id on list 1"
  cmp -s "$WORK/top1" "$WORK/top2" && fail "the two lists rank alike"
  # Imports go on, the two lists in turn, until the answers have had their
  # turns (at least four imports, at most sixty).
  (
    for i in $(seq 1 30); do
      "$IMPORT" "$WORK/list2.txt" "$WORK/a" >/dev/null 2>&1 || exit 1
      "$IMPORT" "$WORK/list1.txt" "$WORK/a" >/dev/null 2>&1 || exit 1
      [ "$i" -ge 2 ] && [ -e "$WORK/enough" ] && exit 0
    done
    exit 0
  ) &
  local writer=$!
  local answers=0
  while kill -0 $writer 2>/dev/null; do
    "$TABULA" --dir "$WORK/a" top assoluta --all --count 5 >"$WORK/top" 2>"$WORK/top.err" ||
      fail "top exited $? during a commit: $(cat "$WORK/top.err")"
    cmp -s "$WORK/top" "$WORK/top1" || cmp -s "$WORK/top" "$WORK/top2" ||
      fail "top answered from neither list: $(cat "$WORK/top")"
    "$TABULA" --dir "$WORK/a" id "$id" >"$WORK/id" 2>"$WORK/id.err"
    local status=$?
    [ $status -le 1 ] || fail "id exited $status during a commit: $(cat "$WORK/id.err")"
    cmp -s "$WORK/id" "$WORK/id1" || cmp -s "$WORK/id" "$WORK/id2" ||
      fail "id answered from neither list: $(cat "$WORK/id")"
    answers=$((answers + 1))
    [ $answers -ge 8 ] && touch "$WORK/enough"
  done
  wait $writer || fail "an import failed"
  [ $answers -ge 8 ] || fail "only $answers answers during the imports"
  echo "$answers answers of each kind while the imports committed"
}

case_hostile_entries() {
  mkdir "$WORK/a" "$WORK/outside"
  make_list 2000 1 "$WORK/list1.txt"
  import_into "$WORK/list1.txt" "$WORK/a"
  local name
  # A link planted at every name a writer creates: nothing outside changes.
  for name in TABULA.NEW.TXT TABULA.NEW.KEY TABULA.NEW.MAP TABULA.NEW.IDX TABULA.NEW.REC TABULA.NEW.OK \
    TABULA.WEB.NEW TABULA.NEW.HIS; do
    echo "outside $name" >"$WORK/outside/$name"
    ln -s "$WORK/outside/$name" "$WORK/a/$name"
  done
  # A later month, so that the history is written anew with the archive.
  "$IMPORT" --month 2099-01 "$WORK/list1.txt" "$WORK/a" >"$WORK/import.out" 2>&1 ||
    fail "import of another month: $(cat "$WORK/import.out")"
  grep -q "TABULA.HIS: 2099-01 added" "$WORK/import.out" && grep -q "TABULA.TXT: 2,000 players written" "$WORK/import.out" ||
    fail "the archive and the month not both written: $(cat "$WORK/import.out")"
  for name in TABULA.NEW.TXT TABULA.NEW.KEY TABULA.NEW.MAP TABULA.NEW.IDX TABULA.NEW.REC TABULA.NEW.OK \
    TABULA.WEB.NEW TABULA.NEW.HIS; do
    [ "$(cat "$WORK/outside/$name")" = "outside $name" ] || fail "$name written through its link"
  done
  for name in TABULA.TXT TABULA.KEY TABULA.MAP TABULA.IDX TABULA.REC TABULA.SET TABULA.HIS; do
    [ -f "$WORK/a/$name" ] && [ ! -L "$WORK/a/$name" ] || fail "$name is not a plain file"
  done
  (cd "$WORK/a" && "$FPI" 0,1,TABULA >/dev/null 2>&1) || fail "FPI after the links"
  # A FIFO at the marker blocks nobody.
  mkfifo "$WORK/a/TABULA.NEW.OK"
  timeout 20 "$TABULA" --dir "$WORK/a" top assoluta --all --count 1 >/dev/null 2>"$WORK/err" ||
    fail "top with a FIFO marker: $? $(cat "$WORK/err")"
  mkfifo "$WORK/a/TABULA.NEW.OK" 2>/dev/null
  (cd "$WORK/a" && timeout 20 "$FPI" 0,1,TABULA >/dev/null 2>"$WORK/err") ||
    fail "FPI with a FIFO marker: $? $(cat "$WORK/err")"
  mkfifo "$WORK/a/TABULA.NEW.OK" 2>/dev/null
  timeout 20 "$IMPORT" "$WORK/list1.txt" "$WORK/a" >/dev/null 2>"$WORK/err" ||
    fail "tabula-import with a FIFO marker: $? $(cat "$WORK/err")"
  # A FIFO in place of the player file: a line naming it, at once.
  mv "$WORK/a/TABULA.TXT" "$WORK/TABULA.TXT"
  mkfifo "$WORK/a/TABULA.TXT"
  timeout 20 "$TABULA" --dir "$WORK/a" id 1 >/dev/null 2>"$WORK/err"
  local status=$?
  [ $status -eq 3 ] || fail "id with a FIFO player file: exit $status"
  grep -q "TABULA.TXT: not a regular file" "$WORK/err" || fail "id said: $(cat "$WORK/err")"
  rm "$WORK/a/TABULA.TXT"
  mv "$WORK/TABULA.TXT" "$WORK/a/TABULA.TXT"
  # A directory at the marker: named, and the archive answers as it stands.
  mkdir "$WORK/a/TABULA.NEW.OK"
  (cd "$WORK/a" && "$FPI" 0,1,TABULA >/dev/null 2>"$WORK/err")
  status=$?
  [ $status -eq 1 ] || fail "FPI with a directory marker: exit $status"
  grep -q "FPI: ./TABULA.NEW.OK: aggiornamento interrotto" "$WORK/err" ||
    grep -q "FPI: TABULA.NEW.OK: aggiornamento interrotto" "$WORK/err" ||
    fail "FPI said: $(cat "$WORK/err")"
  rmdir "$WORK/a/TABULA.NEW.OK"
  # A folder the user may read but not write: the answers still read it.
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    chmod -R a+rX "$WORK"
    chmod a-w "$WORK/a"
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$TABULA" --dir "$WORK/a" top assoluta --all --count 1 >/dev/null 2>"$WORK/err" ||
      fail "top in a folder it cannot write: $(cat "$WORK/err")"
    # A file the user cannot read, at each name a reader opens: a line
    # naming it, exit status 3.
    local status
    for name in TABULA.TXT TABULA.KEY TABULA.MAP TABULA.IDX; do
      chmod 000 "$WORK/a/$name"
      setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$TABULA" --dir "$WORK/a" id 1 >/dev/null 2>"$WORK/err"
      status=$?
      chmod 644 "$WORK/a/$name"
      [ $status -eq 3 ] || fail "id with $name unreadable: exit $status"
      grep -q "$name: Permission denied" "$WORK/err" || fail "with $name unreadable: $(cat "$WORK/err")"
    done
    chmod u+w "$WORK/a"
  fi
  return 0
}

"case_$CASE"
