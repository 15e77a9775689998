#!/bin/sh
# Prepares the demo folder that `make run` starts the program in: a
# generated rating list of a few thousand players and its key file pair.
#   sh scripts/make-demo.sh BUILD_DIR DEMO_DIR
# A TABULA.TXT already in the folder is kept (it may be a real list); the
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
for tool in genlist FPI; do
  if [ ! -x "$bin/$tool" ]; then
    echo "make-demo: $bin/$tool non trovato: compilare prima ($build)" >&2
    exit 1
  fi
done
mkdir -p "$demo"
cd "$demo"
if [ ! -f TABULA.TXT ]; then
  "$bin/genlist" 3000 2002 TABULA.TXT
fi
if [ ! -f TABULA.KEY ] || [ ! -f TABULA.MAP ] || [ TABULA.TXT -nt TABULA.KEY ] ||
   [ TABULA.TXT -nt TABULA.MAP ]; then
  "$bin/FPI" 0,1,TABULA
fi
