#!/bin/sh
# Installs the Debian 12 packages that building, running and testing the program need.
# Safe to run again: when all of them are installed it changes nothing and asks for no
# password. Runs as root or through sudo.
set -eu
# Fonts for the track names of any script: Liberation has Arial's metrics, DejaVu covers
# Greek, Cyrillic, Hebrew and Arabic, Droid Sans Fallback Chinese and Japanese. The export
# tests read the files back with independent readers: Debian's Python (csv, html.parser,
# xlrd for the spreadsheet) and LibreOffice without its desktop front end. The PDF writer
# shapes and subsets fonts with HarfBuzz and deflates with zlib; its tests check files with
# qpdf, poppler and mupdf; the PDF benchmark compares with ReportLab. The Debian package is
# made with CPack (dpkg-shlibdeps from dpkg-dev), its desktop entry, AppStream metadata and
# manual pages are checked with their validators, and tools/check-package.sh installs it on
# a clean Debian 12 made by debootstrap.
packages="cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev sqlite3 libjpeg62-turbo-dev
  libtag1-dev xvfb xauth xdotool imagemagick fontconfig fonts-liberation fonts-dejavu-core
  fonts-droid-fallback printer-driver-cups-pdf poppler-utils libcups2-dev
  python3-xlrd libreoffice-calc-nogui libreoffice-writer-nogui
  libharfbuzz-dev zlib1g-dev qpdf mupdf-tools python3-reportlab
  dpkg-dev desktop-file-utils appstream man-db debootstrap"
# The catalogue scanner reads the tags with TagLib and a medium's label with libblkid; its
# tests read the label of a CD image made with xorriso. Its benchmark compares it with the
# same scan written with mutagen (bench/mutagen_scan.py).
packages="$packages libblkid-dev xorriso python3-mutagen"
# The fonts a desktop installs besides those above (Noto CJK, the URW and TeX Gyre clones of
# the PostScript faces, Latin Modern, Cantarell, and Inter as a variable face), so that the
# acceptance tests can check the output on a desktop's font set. The other tests keep to the
# fonts above: they run with a fonts.conf of their own (FONTCONFIG_FILE,
# tests/support/TestFonts.cmake).
packages="$packages fonts-noto-cjk fonts-urw-base35 fonts-texgyre fonts-lmodern fonts-cantarell"
packages="$packages fonts-inter-variable"
run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
if [ -z "$missing" ]; then
    echo "install-deps: all packages are installed"
    exit 0
fi

run apt-get update -q
# shellcheck disable=SC2086
run env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends $missing
