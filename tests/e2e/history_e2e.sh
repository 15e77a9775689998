#!/bin/bash
# End-to-end rating history: two months of a small official list in the
# combined layout imported by the real tabula-import, then `tabula history`
# of one player, and tabula in tmux at 80x25: his card with the line of his
# standard rating, G for the chart screen, Escape back to the card and from
# the card back to the list.
#
#   history_e2e.sh TABULA FPI TABULA-IMPORT
#
# The tmux helpers are those of tabula_e2e.sh, which runs the case defined
# here when it is sourced with its name.
set -u

TABULA_ARG=${1:?usage: history_e2e.sh TABULA FPI TABULA-IMPORT}
FPI_ARG=${2:?missing the FPI executable}
IMPORT_BUILT=$(readlink -f "${3:?missing the tabula-import executable}")

PROMPT_SHOWN="  A=Avanti            I=Indietro           <invio>  per  cambiare"

# The combined layout: every value at its header word's column.
FORMAT='%-15s%-61s%-4s%-4s%-5s%-5s%-15s%-4s%-6s%-4s%-3s%-6s%-4s%-3s%-6s%-4s%-3s%-6s%s\r\n'

official_line() {  # ID NAME FED SEX TIT STANDARD RAPID BDAY
  # shellcheck disable=SC2059
  printf "$FORMAT" "$1" "$2" "$3" "$4" "$5" "" "" "" "$6" 10 20 "$7" 5 20 0 0 0 "$8" ""
}

write_list() {  # FILE MARCO'S_STANDARD_RATING
  {
    # shellcheck disable=SC2059
    printf "$FORMAT" "ID Number" Name Fed Sex Tit WTit OTit FOA SRtng SGm SK RRtng RGm Rk \
      BRtng BGm BK B-day Flag
    official_line 2000123 "Zaccaria, Marco" ITA M FM "$2" 2250 1975
    official_line 2000124 "Zaccaria, Luca" ITA M "" 1900 0 1980
  } >"$1"
}

case_history_card_and_chart() {
  prepare_folder
  cp "$(readlink -f "$FPI_ARG")" "$WORK/FPI" || fail "cannot copy the FPI executable"
  write_list "$WORK/july.txt" 2310
  write_list "$WORK/august.txt" 2342
  local month
  for month in july:2025-07 august:2025-08; do
    "$IMPORT_BUILT" --month "${month#*:}" "$WORK/${month%%:*}.txt" "$WORK" >"$WORK/import.out" 2>&1 ||
      fail "tabula-import of ${month%%:*} failed: $(cat "$WORK/import.out")"
  done

  # The answer, from the files the import wrote.
  local csv expected
  csv=$(cd "$WORK" && ./tabula history 2000123 --csv) || fail "tabula history failed"
  expected=$(printf 'month,standard,rapid,blitz\r\n2025-07,2310,2250,\r\n2025-08,2342,2250,\r')
  [ "$csv" = "$expected" ] || fail "tabula history 2000123 --csv gave: $csv"

  start_tabula
  wait_for_menu 2
  keys c
  wait_for_text "Cognome :     ________"
  keys -l "zacc"
  keys Enter
  wait_for_text "NAZIONE: ___"
  keys Enter
  wait_for_text "$PROMPT_SHOWN"
  expect_at 4 1 "2000123  Zaccaria, Marco"
  # The card of line 2: its history line, and G on its key line.
  keys S
  wait_for_text "Scheda del giocatore della riga n."
  keys -l 2
  keys Enter
  wait_for_text "SCHEDA DEL GIOCATORE"
  expect_at 21 1 "Storico Elo    : 2025-07 _█ 2025-08"
  expect_at 24 1 "  <Esc>  per tornare all'elenco   G=Grafico"
  keys G
  wait_for_text "ANDAMENTO ELO STANDARD - Zaccaria, Marco (2000123)"
  expect_at 22 8 "2025-07"
  expect_at 24 1 "  <Esc>  per tornare alla scheda"
  screen | grep -q "█" || fail "the chart shows no block"
  # Escape: the card again; Escape: the same list.
  keys Escape
  wait_for_text "SCHEDA DEL GIOCATORE"
  expect_at 21 1 "Storico Elo    : 2025-07 _█ 2025-08"
  keys Escape
  wait_for_text "$PROMPT_SHOWN"
  expect_at 4 1 "2000123  Zaccaria, Marco"
  keys Escape
  wait_for_text "Cognome :     ________"
  keys Escape
  wait_for_menu 2
  keys U
  expect_ended 0
}

# shellcheck source=tabula_e2e.sh
source "$(dirname "$(readlink -f "$0")")/tabula_e2e.sh" history_card_and_chart "$TABULA_ARG" "$FPI_ARG"
