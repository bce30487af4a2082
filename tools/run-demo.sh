#!/bin/sh
# Builds the demo catalogue from the bundled track list, points the catalogue key at
# it, and starts the program.
set -eu
cd "$(dirname "$0")/.."
mkdir -p build/demo
build/tools/catalogue/tarnwick-makecatalogue --force --register resources/demo/tracks.csv build/demo/data.db
exec build/src/app/tarnwick
