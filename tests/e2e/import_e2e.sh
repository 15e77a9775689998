#!/bin/bash
# End-to-end import: a small official list in the combined layout made
# into an archive by the real tabula-import, then tabula
# in tmux at 80x25: the player count on the main menu, "C", a surname with
# an accent typed as UTF-8, and the players found, in name order, with the
# fields the import gave them.
#
#   import_e2e.sh TABULA FPI TABULA-IMPORT
#
# The tmux helpers are those of tabula_e2e.sh, which runs the case defined
# here when it is sourced with its name.
set -u

TABULA_ARG=${1:?usage: import_e2e.sh TABULA FPI TABULA-IMPORT}
FPI_ARG=${2:?missing the FPI executable}
IMPORT_BUILT=$(readlink -f "${3:?missing the tabula-import executable}")

PROMPT_SHOWN="  A=Avanti            I=Indietro           <invio>  per  cambiare"

# The combined layout: every value at its header word's column.
FORMAT='%-15s%-61s%-4s%-4s%-5s%-5s%-15s%-4s%-6s%-4s%-3s%-6s%-4s%-3s%-6s%-4s%-3s%-6s%s\r\n'

official_line() {  # ID NAME FED SEX TIT WTIT SRTNG SGM RRTNG RGM BRTNG BGM BDAY FLAG
  # shellcheck disable=SC2059
  printf "$FORMAT" "$1" "$2" "$3" "$4" "$5" "$6" "" "" "$7" "$8" 20 "$9" "${10}" 20 "${11}" \
    "${12}" 20 "${13}" "${14}"
}

write_official_list() {
  {
    # shellcheck disable=SC2059
    printf "$FORMAT" "ID Number" Name Fed Sex Tit WTit OTit FOA SRtng SGm SK RRtng RGm Rk \
      BRtng BGm BK B-day Flag
    official_line 2000123 "Zaccaria, Marco" ITA M FM "" 2310 15 2250 4 0 0 1975 ""
    official_line 537001345 "Zaccaria, Anna" ITA F WIM WIM 2205 9 0 0 2150 12 1995 wi
    official_line 4611230 "Müller, Jürgen" GER M "" "" 1987 120 0 0 0 0 1961 i
    official_line 4611249 "Zabel, Karl" GER M "" "" 0 0 0 0 0 0 0 ""
    local n
    for n in $(seq 10 40); do
      official_line "31000$n" "Bianchi, Nome $n" ITA M "" "" $((1500 + n)) 7 0 0 0 0 1990 ""
    done
  } >"$WORK/players_list.txt"
}

# The listing line of a player, as the result list shows it.
listing_line() {  # CODE NAME TITLE FED RATING GAMES BIRTH FLAG
  printf '%-8s %-31s %-2s   %-3s  %4s  %3s  %8s %-2s' "$@" | sed 's/ *$//'
}

list_row() {  # ROW
  screen | sed -n "$1p" | sed 's/ *$//'
}

case_import_then_consult() {
  prepare_folder
  cp "$(readlink -f "$FPI_ARG")" "$WORK/FPI" || fail "cannot copy the FPI executable"
  write_official_list
  "$IMPORT_BUILT" "$WORK/players_list.txt" "$WORK" >"$WORK/import.out" 2>&1 ||
    fail "tabula-import failed: $(cat "$WORK/import.out")"
  grep -q "players_list.txt: combined list (text, UTF-8), 35 players" "$WORK/import.out" ||
    fail "no summary: $(cat "$WORK/import.out")"
  start_tabula
  wait_for_menu 35

  keys c
  wait_for_text "Cognome :     ________"
  keys -l "zacc"
  keys Enter
  wait_for_text "NAZIONE: ___"
  keys Enter
  wait_for_text "$PROMPT_SHOWN"
  # Name order; a 9-digit FIDE ID leaves the code blank; the rating is the
  # standard one, the birth year has four digits.
  [ "$(list_row 3)" = "$(listing_line "" "Zaccaria, Anna" WI ITA 2205 9 1995 wi)" ] ||
    fail "row 3: \"$(list_row 3)\""
  [ "$(list_row 4)" = "$(listing_line 2000123 "Zaccaria, Marco" FM ITA 2310 15 1975 "")" ] ||
    fail "row 4: \"$(list_row 4)\""
  [ -z "$(list_row 5)" ] || fail "row 5: \"$(list_row 5)\""
  keys Enter
  wait_for_text "Cognome :     ________"
  # The accented name, typed as UTF-8 like the list held it.
  keys -l "Müll"
  keys Enter
  wait_for_text "NAZIONE: ___"
  keys Enter
  wait_for_text "$PROMPT_SHOWN"
  # (Its padding counted in characters, not in bytes as printf would.)
  [[ "$(list_row 3)" == "4611230  Müller, Jürgen "*" GER  1987  120      1961 i" ]] ||
    fail "row 3: \"$(list_row 3)\""
  keys Escape
  wait_for_text "Cognome :     ________"
  keys Escape
  wait_for_menu 35
  keys U
  expect_ended 0
}

# shellcheck source=tabula_e2e.sh
source "$(dirname "$(readlink -f "$0")")/tabula_e2e.sh" import_then_consult "$TABULA_ARG" "$FPI_ARG"
