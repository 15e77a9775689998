#!/bin/sh
# Prepares the demo folder that `make run` starts the program in.
set -e
build=$1
demo=$2
mkdir -p "$demo"
