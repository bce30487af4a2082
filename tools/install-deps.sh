#!/bin/sh
# Installs the Debian 12 packages that building, running and testing the program need.
set -eu
packages="cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev sqlite3 libjpeg62-turbo-dev
  libtag1-dev xvfb xauth xdotool imagemagick fonts-liberation printer-driver-cups-pdf poppler-utils"
run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
export DEBIAN_FRONTEND=noninteractive
run apt-get update -q
# shellcheck disable=SC2086
run apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends $packages
