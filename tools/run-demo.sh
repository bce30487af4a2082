#!/bin/sh
# Builds the demo catalogue from the bundled track list and starts the program on it;
# arguments go to the program (tools/run-demo.sh --pdf demo.pdf writes the inlay).
# The demo keeps its settings in a folder of its own (build/demo/config, as
# XDG_CONFIG_HOME), so the catalogue key it sets and the placements the program saves
# leave the user's own settings under ~/.config/Varnhold untouched.
# TARNWICK_BUILD_DIR names another build folder (default build), TARNWICK_DEMO_DIR
# another folder for the demo (default <build folder>/demo).
set -eu
cd "$(dirname "$0")/.."
build="${TARNWICK_BUILD_DIR:-build}"
demo="${TARNWICK_DEMO_DIR:-$build/demo}"
mkdir -p "$demo/config"
XDG_CONFIG_HOME="$(cd "$demo/config" && pwd)"
export XDG_CONFIG_HOME
"$build/tools/scan/tarnwick-makecatalogue" --force --register resources/demo/tracks.csv "$demo/data.db"
exec "$build/src/app/tarnwick" "$@"
