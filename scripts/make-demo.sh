#!/bin/sh
# Prepares the demo folder that `make run` starts the program in: a
# generated rating list of invented players in the official combined
# layout, made into an archive by tabula-import, as a real list would be.
#   sh scripts/make-demo.sh BUILD_DIR DEMO_DIR
# A TABULA.TXT already in the folder is kept (it may be a real list); its
# key files are rebuilt only when missing or older than the list.
set -e
build=$1
demo=$2
if [ -z "$build" ] || [ -z "$demo" ]; then
  echo "uso: sh scripts/make-demo.sh BUILD DEMO" >&2
  exit 2
fi
if [ ! -d "$build/bin" ]; then
  echo "make-demo: $build/bin non trovato: compilare prima" >&2
  exit 1
fi
bin=$(cd "$build/bin" && pwd)
for tool in genlist FPI tabula-import; do
  if [ ! -x "$bin/$tool" ]; then
    echo "make-demo: $bin/$tool non trovato: compilare prima ($build)" >&2
    exit 1
  fi
done
mkdir -p "$demo"
cd "$demo"
if [ ! -f TABULA.TXT ]; then
  # 40,000 invented players, the same on every machine.
  "$bin/genlist" --official 40000 2026 "$bin/demo-list.txt"
  # The eleven months before this one, for the rating history: the same
  # players, a sixth of them with a standard and rapid rating a little
  # different each month going back (lines whose long titles ran on are
  # left as they are).
  for back in 11 10 9 8 7 6 5 4 3 2 1; do
    month=$(date -d "$(date +%Y-%m-15) $back months ago" +%Y-%m)
    awk -v back="$back" '
      function moved(value, n, salt,   j, total) {
        if (value + 0 == 0) return value
        total = 0
        for (j = 1; j <= back; j++)
          if ((n + j + salt) % 6 == 0) total += (n * 31 + j * 17 + salt) % 41 - 20
        return value - total
      }
      function put(line, at, value) {
        return substr(line, 1, at) sprintf("%-6s", value) substr(line, at + 7)
      }
      NR > 1 && length($0) == 163 {
        $0 = put($0, 113, moved(substr($0, 114, 6), NR, 0))
        $0 = put($0, 126, moved(substr($0, 127, 6), NR, 3))
      }
      { print }' "$bin/demo-list.txt" >"$bin/demo-$month.txt"
    "$bin/tabula-import" --history --month "$month" . "$bin/demo-$month.txt" >/dev/null
    rm -f "$bin/demo-$month.txt"
  done
  "$bin/tabula-import" "$bin/demo-list.txt" .
  rm -f "$bin/demo-list.txt"
elif [ ! -f TABULA.KEY ] || [ ! -f TABULA.MAP ] || [ TABULA.TXT -nt TABULA.KEY ] ||
     [ TABULA.TXT -nt TABULA.MAP ]; then
  "$bin/FPI" 0,1,TABULA
fi
