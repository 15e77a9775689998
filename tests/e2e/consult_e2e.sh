#!/bin/bash
# End-to-end consultation: a list made by genlist, with a family of known
# players added to it, indexed by the real FPI; then tabula in tmux at 80x25:
# "C", a surname, the pages of the result list forwards and backwards, a
# federation filter, a digit to leave, Escape back to the main menu.
#
#   consult_e2e.sh TABULA FPI GENLIST
#
# The tmux helpers (start_tabula, keys, screen, wait_for_text, expect_at,
# wait_for_menu, expect_ended, fail) are those of tabula_e2e.sh, which runs
# the case defined here when it is sourced with its name.
set -u

TABULA_ARG=${1:?usage: consult_e2e.sh TABULA FPI GENLIST}
FPI_ARG=${2:?missing the FPI executable}
GENLIST_BUILT=$(readlink -f "${3:?missing the genlist executable}")

GENERATED=3000
HEADER="Codice   Cognome,   nome                tit Naz. Elo F  games  birth  nor"
PROMPT="  A=Avanti            I=Indietro           <invio>  per  cambiare   "
PROMPT_SHOWN="  A=Avanti            I=Indietro           <invio>  per  cambiare"  # as captured

# A record as genlist writes them: 62 characters of fields, two blanks,
# then CR LF.
planted_player() {  # CODE NAME TITLE FED RATING GAMES BIRTH FLAG
  printf '%-8.8s%-32.32s%-2.2s%-3.3s%-4.4s%-3.3s%-8.8s%-2.2s  \r\n' "$@"
}

# The generated list, then 23 players "Kolmar, Nome 01" to "Kolmar, Nome 23"
# (every fifth from SUI) and "Kolmari, Ugo", in shuffled order. genlist
# never makes a surname with a "K".
write_list() {
  "$GENLIST_BUILT" "$GENERATED" 7 "$WORK/TABULA.TXT" || fail "genlist failed"
  local n fed
  for n in 17 03 22 09 01 14 20 06 11 23 02 18 07 13 05 21 10 04 16 08 19 12 15; do
    fed=ITA
    [ $((10#$n % 5)) -eq 0 ] && fed=SUI
    planted_player "29000$n" "Kolmar, Nome $n" FM "$fed" 2105 " 15" "    1990" ""
  done >>"$WORK/TABULA.TXT"
  planted_player 2900099 "Kolmari, Ugo" "" ITA 1800 "  2" "    2001" "" >>"$WORK/TABULA.TXT"
}

# Names on list rows FROM to TO (columns 10 to 40, trailing blanks dropped).
list_names() {  # FROM TO
  screen | sed -n "$1,$2p" | cut -c10-40 | sed 's/ *$//'
}

kolmar_names() {  # FIRST STEP LAST
  local n
  for n in $(seq -f %02g "$1" "$2" "$3"); do echo "Kolmar, Nome $n"; done
}

# Rows FROM to TO list the names given one a line, and nothing after them.
expect_names() {  # FROM TO NAMES
  [ "$(list_names "$1" "$2")" = "$3" ] || fail "rows $1 to $2: expected
$3"
}

expect_list_frame() {
  expect_at 1 1 "$HEADER"
  expect_at 24 1 "$PROMPT"
  [ -z "$(screen | sed -n 2p)" ] && [ -z "$(screen | sed -n 23p)" ] ||
    fail "rows 2 and 23 are not empty"
}

# The search screen with both fields empty, waiting for the surname.
wait_for_search_screen() {
  wait_for_text "Cognome :     ________"
  expect_at 2 7 "CONSULTAZIONE ARCHIVIO ELO  FIDE  (ESC per uscire)"
  expect_at 3 1 "$(repeat - 78)"
  expect_at 4 1 "Si tenga presente che meno lettere si scrivono, piu' nomi si vedono."
  expect_at 5 1 "La sigla della nazione e' opzionale, e MAIUSCOLA."
  expect_at 7 1 "Cognome :     ________"
  [ -z "$(screen | sed -n 9p)" ] || fail "row 9 is not empty"
}

search() {  # SURNAME NATION
  keys -l "$1"
  keys Enter
  wait_for_text "NAZIONE: ___"
  [ -n "$2" ] && keys -l "$2"
  keys Enter
  wait_for_text "$PROMPT_SHOWN"
}

case_consultation_by_surname() {
  prepare_folder
  cp "$(readlink -f "$FPI_ARG")" "$WORK/FPI" || fail "cannot copy the FPI executable"
  write_list
  (cd "$WORK" && ./FPI 0,1,TABULA >/dev/null) || fail "FPI did not build the key files"
  start_tabula
  wait_for_menu $((GENERATED + 24))

  keys c
  wait_for_search_screen
  # Typed in lower case: the key is brought to "Kolmar".
  search kolmar ""
  expect_list_frame
  expect_at 3 1 "2900001  Kolmar, Nome 01                 FM   ITA  2105   15      1990"
  expect_names 3 22 "$(kolmar_names 1 1 20)"
  # "A": the rest, "Kolmari" included (it begins with "Kolmar"); the rows
  # below are blank again.
  keys a
  wait_for_text "Kolmari, Ugo"
  expect_names 3 22 "$(kolmar_names 21 1 23; echo "Kolmari, Ugo")"
  expect_list_frame
  # "I": twenty lines back from the entry before the one that ended the walk.
  keys I
  wait_for_text "Nome 05"
  expect_names 3 22 "$(echo "Kolmari, Ugo"; kolmar_names 23 -1 5)"
  # Enter: a new, empty search screen.
  keys Enter
  wait_for_search_screen

  # The federation filter; "3" leaves a page of four lines.
  search KOLMAR SUI
  expect_names 3 22 "$(kolmar_names 5 5 20)"
  keys 3
  wait_for_search_screen

  # The first letter of a generated surname: the first page is the first
  # twenty names in byte order (equal names by record number) that begin
  # with it.
  local prefix expected
  prefix=$(head -c 9 "$WORK/TABULA.TXT" | cut -c9)
  expected=$(awk -v p="$prefix" '{ name = substr($0, 9, 32)
      if (index(name, p) == 1) { sub(/ +$/, "", name); printf "%s\t%08d\n", name, NR } }' \
      "$WORK/TABULA.TXT" | LC_ALL=C sort | head -20 | cut -f1 | cut -c1-31 | sed 's/ *$//')
  [ "$(echo "$expected" | wc -l)" -eq 20 ] || fail "fewer than twenty names begin with $prefix"
  search "$prefix" ""
  [ "$(list_names 3 22)" = "$expected" ] || fail "the first page for $prefix differs from the list"

  # Escape at the prompt comes back to the search screen, Escape there to
  # the main menu.
  keys Escape
  wait_for_search_screen
  keys Escape
  wait_for_menu $((GENERATED + 24))
  keys U
  expect_ended 0
}

# shellcheck source=tabula_e2e.sh
source "$(dirname "$(readlink -f "$0")")/tabula_e2e.sh" consultation_by_surname "$TABULA_ARG" "$FPI_ARG"
