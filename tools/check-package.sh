#!/usr/bin/env bash
# Makes the Debian package from a build tree and checks it.
#
#   tools/check-package.sh [--build DIR] [--work DIR] [--cache DIR] [--deb FILE|DIR]
#                          [--contents-only] [--keep]
#
# 1. The package (unless --deb names one, or a folder holding one): cpack -G DEB in the build tree (default
#    build/), then its files: the programs, help pages, desktop entry, icons, AppStream
#    metadata and manual pages are there and nothing else is; desktop-file-validate,
#    appstreamcli validate and man accept theirs.
# 2. The installation (not with --contents-only): a clean Debian 12 made by debootstrap
#    --variant=minbase from the Debian mirror that this machine's apt uses (and its
#    proxy), the packages of the .deb's Depends installed with apt-get and nothing else,
#    then dpkg -i of the .deb. A user of that system then runs tarnwick --version,
#    tarnwick-scan --register on a folder of MP3 files, tarnwick --pdf on that catalogue
#    (whose text pdftotext reads back here) and starts the window on the offscreen
#    platform, and on an X server when Xvfb is installed; ldd finds every library of
#    every Qt plugin installed there.
#
# The installation needs root and the mirror; without them the script exits with 77 (a
# skip to CTest). It runs in a mount namespace of its own, so that the system's /proc
# mounted for the chroot goes away with the script however it ends, and removes the
# chroot at the end unless --keep is given. --cache DIR keeps the downloaded packages
# (checked against the signed indexes again when used) in DIR for the next run.
# Working files go to --work (default: the build tree's package-check/).
set -euo pipefail
started=$SECONDS

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build="$source_dir/build"
work=""
cache=""
deb=""
contents_only=0
keep=0
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --deb) deb=$2; shift 2 ;;
    --contents-only) contents_only=1; shift ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-package: unknown argument $1" >&2; exit 2 ;;
    esac
done

say() { echo "check-package: [$((SECONDS - started)) s] $*"; }
fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
skip() { echo "check-package: SKIPPED: $*" >&2; exit 77; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2; tools/install-deps.sh installs it)"; }

build=$(cd "$build" && pwd)
work=${work:-$build/package-check}
mkdir -p "$work"
work=$(cd "$work" && pwd)
app_id=$(sed -n 's/^set(TARNWICK_APP_ID \([^ )]*\))$/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$app_id" ] || fail "no TARNWICK_APP_ID in CMakeLists.txt"

if [ "$contents_only" -eq 0 ]; then
    [ "$(id -u)" -eq 0 ] || skip "installing into a Debian 12 chroot needs root"
    # Everything from here on runs in a mount namespace of its own.
    if [ -z "${TARNWICK_CHECK_NAMESPACE:-}" ]; then
        need unshare util-linux
        exec env TARNWICK_CHECK_NAMESPACE=1 unshare --mount --propagation private -- "$0" "${args[@]}"
    fi
fi

# ---------------------------------------------------------------------------------------
# 1. The package and its files
# ---------------------------------------------------------------------------------------
if [ -z "$deb" ]; then
    need cpack cmake
    need dpkg-shlibdeps dpkg-dev
    need desktop-file-validate desktop-file-utils
    need appstreamcli appstream
    need man man-db
    need readelf binutils
    [ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake: configure and build first"
    say "making the package from $build"
    rm -rf "$work/deb"
    mkdir -p "$work/deb"
    if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/deb/cpack.log" 2>&1; then
        cat "$work/deb/cpack.log" >&2
        fail "cpack could not make the package"
    fi
    deb=$(find "$work/deb" -maxdepth 1 -name 'tarnwick_*.deb' | head -n 1)
    [ -n "$deb" ] || fail "cpack made no tarnwick_*.deb"
    say "made $deb ($(du -k "$deb" | cut -f1) KiB)"

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = tarnwick ] || fail "the package is named $(field Package)"
    version=$(sed -n 's/^project(Tarnwick VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
    case "$(field Version)" in "$version" | "$version"-*) ;; *) fail "version $(field Version), the project's is $version" ;; esac
    depends=$(field Depends)
    say "Depends: $depends"
    for package in libc6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libcups2 libsqlite3-0 libtag1v5 fonts-liberation; do
        grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
    done

    # Every file in its place, and nothing else in the package (no tests, benchmarks,
    # static libraries or headers).
    expected="./usr/bin/tarnwick
./usr/bin/tarnwick-scan
./usr/bin/tarnwick-makecatalogue
./usr/share/applications/$app_id.desktop
./usr/share/metainfo/$app_id.metainfo.xml
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/tarnwick.1.gz
./usr/share/man/man1/tarnwick-scan.1.gz
./usr/share/man/man1/tarnwick-makecatalogue.1.gz
./usr/share/doc/tarnwick/copyright
./usr/share/doc/tarnwick/changelog.gz"
    for size in 16 22 24 32 48 64 128 256; do
        expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    while IFS= read -r page; do
        expected+=$'\n'"./usr/share/tarnwick/help/${page#"$source_dir/resources/help/"}"
    done < <(find "$source_dir/resources/help" -type f \( -name '*.html' -o -name '*.css' \))
    dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/deb/files"
    sort <<<"$expected" >"$work/deb/expected"
    if ! diff -u "$work/deb/expected" "$work/deb/files" >"$work/deb/files.diff"; then
        cat "$work/deb/files.diff" >&2
        fail "the package's files differ from the expected ones (- missing, + not expected)"
    fi

    tree="$work/deb/tree"
    dpkg-deb -x "$deb" "$tree"
    desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$tree/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
    grep -qx "Icon=$app_id" "$tree/usr/share/applications/$app_id.desktop" || fail "the desktop entry names another icon"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "$tree/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo launches another desktop entry"
    grep -q "<id>$app_id</id>" "$tree/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo has another id"
    # Each PNG is as large as the folder it is in says (its IHDR chunk).
    for size in 16 22 24 32 48 64 128 256; do
        png="$tree/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        got=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
        [ "$got" = "${size}x${size}" ] || fail "$png is $got"
    done
    for page in "$tree"/usr/share/man/man1/*.1.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
    done
    for program in tarnwick tarnwick-scan tarnwick-makecatalogue; do
        if readelf -S --wide "$tree/usr/bin/$program" | grep -Eq '\.(debug_info|symtab) '; then
            fail "$program is not stripped"
        fi
    done
    if command -v lintian >/dev/null; then
        say "lintian (for a look; it decides nothing here):"
        lintian --tag-display-limit 0 "$deb" || true
    fi
    say "the package's files are as expected"
fi
if [ -d "$deb" ]; then
    folder=$deb
    deb=$(find "$folder" -maxdepth 1 -name 'tarnwick_*.deb' | head -n 1)
    [ -n "$deb" ] || fail "no tarnwick_*.deb in $folder"
fi
[ -f "$deb" ] || fail "no package $deb"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")

if [ "$contents_only" -eq 1 ]; then
    say "done in $((SECONDS - started)) s"
    exit 0
fi

# ---------------------------------------------------------------------------------------
# 2. Installation on a clean Debian 12
# ---------------------------------------------------------------------------------------
need debootstrap debootstrap
need pdftotext poppler-utils
need pdffonts poppler-utils

# The Debian 12 repositories that this machine's apt uses (apt tells them once it has
# read their indexes); the one of bookworm itself is the mirror debootstrap takes.
debian_repos() {
    # shellcheck disable=SC2016 # apt's format fields, not shell expansions
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' \
        'Identifier: Packages' 'Codename: bookworm' 'Component: main' 'Target-Of: deb' 2>/dev/null |
        awk '!seen[$0]++' | sort -k2,2
}
mapfile -t repos < <(debian_repos)
if [ "${#repos[@]}" -eq 0 ]; then
    apt-get update -q >/dev/null 2>&1 || true
    mapfile -t repos < <(debian_repos)
fi
if [ "${#repos[@]}" -eq 0 ]; then
    repos=("http://deb.debian.org/debian/ bookworm" "http://deb.debian.org/debian/ bookworm-updates"
        "http://deb.debian.org/debian-security/ bookworm-security")
fi
mirror=""
for repo in "${repos[@]}"; do
    if [ "${repo#* }" = bookworm ]; then mirror=${repo% *}; fi
done
[ -n "$mirror" ] || mirror=${repos[0]% *}
# apt's proxies, for debootstrap (wget) and for apt inside the chroot.
eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
[ -n "${http_proxy:-}" ] && export http_proxy
[ -n "${https_proxy:-}" ] && export https_proxy
say "Debian mirror: $mirror${http_proxy:+ through $http_proxy}"
if ! /usr/lib/apt/apt-helper download-file "${mirror%/}/dists/bookworm/Release" "$work/Release" >/dev/null 2>&1; then
    skip "the Debian mirror $mirror cannot be reached"
fi

root="$work/root"
xvfb_pid=""
cleanup() {
    local status=$?
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if mountpoint -q "$root/proc" 2>/dev/null; then umount -l "$root/proc" || true; fi
    if [ "$keep" -eq 0 ] && [ -d "$root" ]; then
        rm -rf --one-file-system "$root" || true
    fi
    say "finished with status $status in $((SECONDS - started)) s"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

rm -rf --one-file-system "$root"
mkdir -p "$root"
log="$work/install.log"
: >"$log"
run_logged() {
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "$* (log: $log)"
    fi
}

say "debootstrap --variant=minbase bookworm"
bootstrap_options=(--variant=minbase)
if [ -n "$cache" ]; then
    mkdir -p "$cache/debootstrap" "$cache/apt"
    bootstrap_options+=("--cache-dir=$(cd "$cache/debootstrap" && pwd)")
fi
run_logged debootstrap "${bootstrap_options[@]}" bookworm "$root" "$mirror"

for repo in "${repos[@]}"; do echo "deb ${repo% *} ${repo#* } main"; done >"$root/etc/apt/sources.list"
# The host's apt settings for reaching the mirror: proxies and the date checks.
apt-config dump | grep -E '^Acquire::(https?::Proxy|Check-Valid-Until|Check-Date)' \
    >"$root/etc/apt/apt.conf.d/90host" || true
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

depends=$(dpkg-deb -f "$deb" Depends)
say "apt-get satisfy $depends"
if [ -n "$cache" ]; then find "$cache/apt" -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +; fi
run_logged in_root apt-get update
run_logged in_root apt-get satisfy -y --no-install-recommends "$depends"
if [ -n "$cache" ]; then find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -t "$cache/apt/" {} +; fi

say "dpkg -i $(basename "$deb")"
cp "$deb" "$root/tmp/tarnwick.deb"
run_logged in_root dpkg -i /tmp/tarnwick.deb

# A user with a folder of MP3 files: silent MPEG-1 Layer III frames (128 kbit/s,
# 44100 Hz: 417 bytes each), artist and title from the file names.
in_root useradd --create-home --shell /bin/sh listener
home="$root/home/listener"
music="$home/music/Jazz Night"
mkdir -p "$music"
titles=("Ada Quill - Harbour Lights" "Северный Ветер - Velvet Orchard" "Kalle Mäkinen - Winter Sparrows"
    "The Low Tide - Salt and Iron")
for title in "${titles[@]}"; do
    for _ in $(seq 40); do
        printf '\377\373\220\000'
        head -c 413 /dev/zero
    done >"$music/$title.mp3"
done
mkdir -p "$home/catalogue"
in_root chown -R listener:listener /home/listener
uid=$(in_root id -u listener)
in_root install -d -m 700 -o listener -g listener "/run/user/$uid"
as_user() {
    chroot --userspec=listener:listener "$root" env -i PATH=/usr/bin:/bin HOME=/home/listener LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="/run/user/$uid" "$@"
}

version_line=$(as_user tarnwick --version 2>&1) || fail "tarnwick --version: $version_line"
say "tarnwick --version: $version_line"
grep -q "MP3-CD Tarnwick" <<<"$version_line" || fail "tarnwick --version says: $version_line"

scan=$(as_user tarnwick-scan --register "/home/listener/music/Jazz Night" /home/listener/catalogue/data.db 2>&1) ||
    fail "tarnwick-scan: $scan"
say "tarnwick-scan: $scan"
grep -q "^${#titles[@]} tracks written" <<<"$scan" || fail "tarnwick-scan wrote another number of tracks"

as_user env QT_QPA_PLATFORM=offscreen tarnwick --pdf /home/listener/inlay.pdf >"$work/pdf.log" 2>&1 ||
    fail "tarnwick --pdf: $(cat "$work/pdf.log")"
cp "$home/inlay.pdf" "$work/inlay.pdf"
pdftotext "$work/inlay.pdf" "$work/inlay.txt"
for title in "${titles[@]}"; do
    grep -qxF "$title" "$work/inlay.txt" || fail "the PDF lacks the line '$title' (text in $work/inlay.txt)"
done
# Arial, the default track font, is Liberation Sans here through fontconfig.
pdffonts "$work/inlay.pdf" | grep -q "LiberationSans" || fail "the PDF's font is not Liberation Sans: $(pdffonts "$work/inlay.pdf")"
say "tarnwick --pdf: the inlay has every track line, in Liberation Sans"

# Every Qt plugin installed there finds its libraries.
plugins=$(cd "$root" && find usr/lib -path '*/qt6/plugins/*' -name '*.so' | sort)
grep -q "platforms/libqxcb.so" <<<"$plugins" || fail "the xcb platform plugin is not installed"
for plugin in $plugins; do
    missing=$(in_root ldd "/$plugin" | grep "not found" || true)
    [ -z "$missing" ] || fail "/$plugin: $missing"
done
say "ldd finds the libraries of $(wc -w <<<"$plugins") Qt plugins"

status=0
as_user timeout 5 tarnwick -platform offscreen >"$work/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "tarnwick -platform offscreen ended with status $status: $(cat "$work/window.log")"
say "tarnwick -platform offscreen: still running after 5 s"

# On an X server: the abstract X socket is reachable from the chroot.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    : >"$work/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 3>"$work/display" &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=":$(head -n 1 "$work/display")"
    [ "$display" != ":" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    status=0
    as_user env DISPLAY="$display" timeout 5 tarnwick >"$work/x11.log" 2>&1 &
    x11_pid=$!
    title=""
    for _ in $(seq 45); do
        window=$(DISPLAY=$display xdotool search --onlyvisible --name "Tarnwick" 2>/dev/null | head -n 1 || true)
        if [ -n "$window" ]; then
            title=$(DISPLAY=$display xdotool getwindowname "$window")
            break
        fi
        sleep 0.1
    done
    wait "$x11_pid" || status=$?
    [ -n "$title" ] || fail "no tarnwick window showed on the X server: $(cat "$work/x11.log")"
    grep -qF "/home/listener/catalogue/data.db" <<<"$title" || fail "the window shows another catalogue: $title"
    [ "$status" -eq 124 ] || fail "tarnwick on the X server ended with status $status: $(cat "$work/x11.log")"
    say "tarnwick on X11: its window \"$title\" showed"
fi

say "the package installs and runs on a clean Debian 12"
