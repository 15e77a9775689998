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
  "$bin/tabula-import" "$bin/demo-list.txt" .
  rm -f "$bin/demo-list.txt"
elif [ ! -f TABULA.KEY ] || [ ! -f TABULA.MAP ] || [ TABULA.TXT -nt TABULA.KEY ] ||
     [ TABULA.TXT -nt TABULA.MAP ]; then
  "$bin/FPI" 0,1,TABULA
fi
