#!/bin/bash
# The catalogs against the sources: the texts that po/POTFILES's sources
# give to platform::Tr / TrN all have an Italian translation in po/it.po
# (msgcmp), po/it.po holds no text the sources no longer use, and every
# source that calls Tr or TrN is listed in po/POTFILES.
#
#   check.sh SOURCE_DIR
set -u
cd "${1:?usage: check.sh SOURCE_DIR}" || exit 1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mapfile -t listed < <(grep -v '^#' po/POTFILES | grep .)
xgettext --from-code=UTF-8 -C --keyword=Tr --keyword=TrN:1,2 --no-location --sort-output \
  -o "$WORK/tabula.pot" "${listed[@]}" || fail "xgettext"
msgcmp po/it.po "$WORK/tabula.pot" 2>"$WORK/missing" || fail "texts without Italian: $(cat "$WORK/missing")"
# msgcmp in the other direction: entries of it.po that no source uses.
msgcomm --less-than=2 --no-location -o "$WORK/only" po/it.po "$WORK/tabula.pot" 2>/dev/null
[[ ! -s $WORK/only ]] || fail "po/it.po or the sources hold texts the other has not: $(grep '^msgid' "$WORK/only")"

for file in $(grep -rlE '\b(Tr|TrN)\("' src tools --include='*.cpp' | grep -v '_test\.cpp$' | sort); do
  printf '%s\n' "${listed[@]}" | grep -qxF "$file" || fail "$file calls Tr but po/POTFILES does not list it"
done

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "catalogs: every text translated"
