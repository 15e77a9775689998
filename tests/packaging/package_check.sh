#!/bin/sh
# The Debian package that `make package` left in BUILD, checked as a user
# would get it:
#   - its control fields: name, the project's version, this machine's
#     architecture, a maintainer, and the libraries the programs link;
#   - its contents, exactly: every path with its mode and owner root;
#   - its programs stripped, and run from a copy unpacked with dpkg -x: the
#     versions, an import of a generated list, FPI, the answers for scripts;
#   - the manual pages, completion and units it holds (docs_check.sh);
#   - lintian, where it is installed: no error.
#
#   package_check.sh BUILD
set -u

BUILD=${1:?usage: package_check.sh BUILD}
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
DEB=$(ls -t "$BUILD"/tabula_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || { echo "FAIL: no tabula_*.deb in $BUILD (make package)" >&2; exit 1; }
echo "checking $DEB ($(wc -c <"$DEB") bytes)"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# --- control fields -----------------------------------------------------------
version=$(sed -n 's/^project(tabula VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = tabula ] || fail "Package: $(field Package)"
case $(field Version) in
  "$version" | "$version"-*) ;;
  *) fail "Version $(field Version) is not the project's $version" ;;
esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
echo "$(field Maintainer)" | grep -q '^[^<]\+ <[^@ ]\+@[^> ]\+>$' ||
  fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for library in libncursesw6 libzip4 libcurl4 libc6; do
  echo "$depends" | grep -q "\(^\|, \)$library\( \|,\|$\)" || fail "Depends lacks $library: $depends"
done
case $(basename "$DEB") in
  "tabula_$(field Version)_$(field Architecture).deb") ;;
  *) fail "file name $(basename "$DEB") is not tabula_VERSION_ARCH.deb" ;;
esac

# --- contents -----------------------------------------------------------------
# Mode, owner and path of every entry; links with their target.
dpkg-deb -c "$DEB" | awk '{ line = $1 " " $2 " " $6; if ($7 == "->") line = line " -> " $8; print line }' |
  sed 's|^\(.\{10\}\) \([^ ]*\) \./|\1 \2 /|' | sort >"$WORK/contents"
cat >"$WORK/expected" <<'EOF'
drwxr-xr-x root/root /usr/
drwxr-xr-x root/root /usr/bin/
-rwxr-xr-x root/root /usr/bin/FPI
-rwxr-xr-x root/root /usr/bin/tabula
-rwxr-xr-x root/root /usr/bin/tabula-import
drwxr-xr-x root/root /usr/lib/
drwxr-xr-x root/root /usr/lib/systemd/
drwxr-xr-x root/root /usr/lib/systemd/user/
-rw-r--r-- root/root /usr/lib/systemd/user/tabula-update.service
-rw-r--r-- root/root /usr/lib/systemd/user/tabula-update.timer
drwxr-xr-x root/root /usr/share/
drwxr-xr-x root/root /usr/share/bash-completion/
drwxr-xr-x root/root /usr/share/bash-completion/completions/
lrwxrwxrwx root/root /usr/share/bash-completion/completions/FPI -> tabula
-rw-r--r-- root/root /usr/share/bash-completion/completions/tabula
lrwxrwxrwx root/root /usr/share/bash-completion/completions/tabula-import -> tabula
drwxr-xr-x root/root /usr/share/doc/
drwxr-xr-x root/root /usr/share/doc/tabula/
-rw-r--r-- root/root /usr/share/doc/tabula/changelog.Debian.gz
-rw-r--r-- root/root /usr/share/doc/tabula/copyright
drwxr-xr-x root/root /usr/share/locale/
drwxr-xr-x root/root /usr/share/locale/it/
drwxr-xr-x root/root /usr/share/locale/it/LC_MESSAGES/
-rw-r--r-- root/root /usr/share/locale/it/LC_MESSAGES/tabula.mo
drwxr-xr-x root/root /usr/share/man/
drwxr-xr-x root/root /usr/share/man/man1/
-rw-r--r-- root/root /usr/share/man/man1/FPI.1.gz
-rw-r--r-- root/root /usr/share/man/man1/tabula-import.1.gz
-rw-r--r-- root/root /usr/share/man/man1/tabula.1.gz
EOF
sort -o "$WORK/expected" "$WORK/expected"
if ! cmp -s "$WORK/expected" "$WORK/contents"; then
  fail "contents differ from the expected (- expected, + package):"
  diff -u "$WORK/expected" "$WORK/contents" | sed -n '3,$p' >&2
fi

# --- the programs, unpacked -----------------------------------------------------
ROOT=$WORK/root
dpkg -x "$DEB" "$ROOT" || fail "dpkg -x failed"
BIN=$ROOT/usr/bin
for program in tabula tabula-import FPI; do
  if command -v readelf >/dev/null && readelf -S "$BIN/$program" | grep -q '\.symtab'; then
    fail "$program is not stripped"
  fi
  "$BIN/$program" --version >"$WORK/version" 2>&1 || fail "$program --version: $(cat "$WORK/version")"
done
for program in tabula-import FPI; do
  "$BIN/$program" --version | grep -q "(tabula) $version\$" ||
    fail "$program --version does not name $version: $("$BIN/$program" --version)"
done

folder=$WORK/fide
mkdir -p "$folder"
if ! "$BUILD/bin/genlist" --official 500 1 "$WORK/list.txt" >/dev/null; then
  fail "genlist did not write a list"
elif ! "$BIN/tabula-import" "$WORK/list.txt" "$folder" >"$WORK/import.out" 2>&1; then
  fail "the packaged tabula-import failed: $(cat "$WORK/import.out")"
else
  grep -q 'TABULA.TXT: 500 players written' "$WORK/import.out" ||
    fail "the import's summary: $(cat "$WORK/import.out")"
  (cd "$folder" && "$BIN/FPI" 0,1,TABULA >"$WORK/fpi.out" 2>&1) ||
    fail "the packaged FPI failed: $(cat "$WORK/fpi.out")"
  if "$BIN/tabula" --dir "$folder" top assoluta --all --count 3 --csv >"$WORK/top.csv" 2>&1; then
    # rank,world_rank,fide_id,name (quoted: it holds a comma),...,rating,...
    awk -F, 'NR == 1 { next }
             { rating = $(NF - 3); if ($1 != NR - 1 || (NR > 2 && rating > last)) bad = 1; last = rating }
             END { exit bad || NR != 4 }' "$WORK/top.csv" ||
      fail "tabula top assoluta --all --count 3: $(cat "$WORK/top.csv")"
    first_id=$(sed -n '2p' "$WORK/top.csv" | cut -d, -f3)
    "$BIN/tabula" --dir "$folder" id "$first_id" >"$WORK/id.out" 2>&1 ||
      fail "tabula id $first_id: $(cat "$WORK/id.out")"
  else
    fail "tabula top assoluta --all --count 3 --csv: $(cat "$WORK/top.csv")"
  fi
  "$BIN/tabula" --dir "$folder" top assoluta --all --count 3 >"$WORK/top.txt" 2>&1 &&
    [ "$(wc -l <"$WORK/top.txt")" -eq 3 ] || fail "tabula top assoluta --all --count 3: $(cat "$WORK/top.txt")"
fi

# --- manual pages, completion, units as packaged ----------------------------------
bash "$HERE/docs_check.sh" "$ROOT/usr/share/man/man1" \
  "$ROOT/usr/share/bash-completion/completions/tabula-import" "$ROOT/usr/lib/systemd/user" "$BIN" ||
  fail "the manual pages, completion or units of the package"

# --- lintian ------------------------------------------------------------------------
if command -v lintian >/dev/null; then
  lintian --allow-root "$DEB" >"$WORK/lintian" 2>&1
  cat "$WORK/lintian"
  grep -q '^E: ' "$WORK/lintian" && fail "lintian reports errors"
else
  echo "skipped: lintian is not installed (scripts/install-deps.sh package installs it)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the package failed" >&2
  exit 1
fi
echo "the package: all checks passed"
