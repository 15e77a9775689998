#!/bin/sh
# Installs what building, running and testing need, when it is missing:
# with apt-get when run as root, otherwise by printing the apt-get line.
set -e
packages="g++ cmake make pkg-config libncurses-dev libzip-dev libcurl4-openssl-dev libxxhash-dev ca-certificates libgtest-dev libgmock-dev googletest tmux groff-base gettext"
# `install-deps.sh bench` adds what the benchmarks need.
[ "$1" = bench ] && packages="$packages libbenchmark-dev libsqlite3-dev sqlite3"
# `install-deps.sh package` adds what `make package` and its check need.
[ "$1" = package ] && packages="$packages dpkg-dev file lintian"
# `install-deps.sh fuzz` adds clang with libFuzzer for the fuzz targets.
[ "$1" = fuzz ] && packages="$packages clang-14 libclang-rt-14-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "installing:$missing"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
