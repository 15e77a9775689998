#!/bin/bash
# The command-line side speaks the user's language: a message of each
# program under an Italian and an English locale, English for any other
# language, and nothing translated under the C locale (the summary lines
# scripts read keep one form). The languages are chosen with LANGUAGE over
# C.UTF-8, which every glibc system has; a generated it_IT.UTF-8 is tried as
# well when there is one. The programs find the catalogs of the build tree
# beside their own folder (share/locale).
#
#   messages_e2e.sh TABULA FPI TABULA_IMPORT GENLIST
set -u
TABULA=${1:?usage: messages_e2e.sh TABULA FPI TABULA_IMPORT GENLIST}
FPI=${2:?missing FPI}
IMPORT=${3:?missing tabula-import}
GENLIST=${4:?missing genlist}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
unset LANGUAGE LC_ALL LC_MESSAGES LANG

# Each case: the environment, then "|" and the program's words, then "=>"
# and a line its output (stdout and stderr) must hold.
cd "$WORK" || exit 1
mkdir arch empty
"$GENLIST" --official 40 7 list.txt >/dev/null || fail "genlist"
while IFS='|' read -r environment command; do
  expected=${command#*=> }
  command=${command%% =>*}
  output=$(cd "$WORK/empty" && env $environment $command 2>&1)
  grep -qF -- "$expected" <<<"$output" ||
    fail "$environment $command: expected \"$expected\" in: $output"
done <<EOF_CASES
LC_ALL=C.UTF-8 LANGUAGE=it|$TABULA find => tabula: find vuole un argomento
LC_ALL=C.UTF-8 LANGUAGE=it|$TABULA find => uso:
LC_ALL=C.UTF-8 LANGUAGE=en|$TABULA find => tabula: find needs one argument
LC_ALL=C.UTF-8 LANGUAGE=de|$TABULA find => tabula: find needs one argument
LC_ALL=C LANGUAGE=it|$TABULA find => tabula: find needs one argument
LC_ALL=C.UTF-8 LANGUAGE=it|$TABULA --help => Stato d'uscita: 0
LC_ALL=C.UTF-8 LANGUAGE=en|$TABULA --help => Exit status: 0
LC_ALL=C.UTF-8 LANGUAGE=it|$TABULA top assoluta => tabula: TABULA.TXT: manca: la cartella non contiene un archivio
LC_ALL=C.UTF-8 LANGUAGE=en|$TABULA top assoluta => tabula: TABULA.TXT: missing: the folder holds no archive
LC_ALL=C.UTF-8 LANGUAGE=it|$IMPORT $WORK/none.txt $WORK/arch => tabula-import: $WORK/none.txt: non trovato
LC_ALL=C.UTF-8 LANGUAGE=en|$IMPORT $WORK/none.txt $WORK/arch => tabula-import: $WORK/none.txt: not found
LC_ALL=C.UTF-8 LANGUAGE=it|$IMPORT --rating => uso: tabula-import
LC_ALL=C.UTF-8 LANGUAGE=it|$FPI --help => Esito: 0 indice ricostruito
LC_ALL=C.UTF-8 LANGUAGE=en|$FPI --help => Exit status: 0 index rebuilt
LC_ALL=C.UTF-8 LANGUAGE=en|$FPI x => usage: FPI
LC_ALL=C.UTF-8 LANGUAGE=en|$FPI 0,1,TABULA => FPI: TABULA.TXT: non trovato; chiavi invariate
EOF_CASES

# The summary: in Italian for an Italian user; under LC_ALL=C its fixed
# English form, whatever LANGUAGE says.
summary() {  # ENVIRONMENT...: the import's standard output
  env "$@" "$IMPORT" "$WORK/list.txt" "$WORK/arch" 2>&1
}
out=$(summary LC_ALL=C.UTF-8 LANGUAGE=it)
grep -qE "^$WORK/arch/TABULA.TXT: 40 giocatori scritti \(Elo standard\), chiave del nome di [0-9]+ caratteri, [0-9]+\.[0-9] secondi\$" <<<"$out" ||
  fail "Italian summary: $out"
out=$(summary LC_ALL=C LANGUAGE=it)
grep -qE "^$WORK/arch/TABULA.TXT: 40 players written \(standard rating\), name key of [0-9]+ characters, [0-9]+\.[0-9] seconds\$" <<<"$out" ||
  fail "summary under LC_ALL=C: $out"
grep -q "^since the previous archive: 0 players added, 0 gone, 0 ratings changed\$" <<<"$out" ||
  fail "change line under LC_ALL=C: $out"

# A generated Italian locale, as an Italian user's LANG names it.
italian=$(locale -a 2>/dev/null | grep -iE '^it_IT\.utf-?8$' | head -1)
if [[ -n $italian ]]; then
  out=$(cd "$WORK/empty" && env LANG="$italian" "$TABULA" find 2>&1)
  grep -q "find vuole un argomento" <<<"$out" || fail "LANG=$italian: $out"
else
  echo "skipped: no it_IT.UTF-8 locale generated here"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "messages: all checks passed"
