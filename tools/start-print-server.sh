#!/bin/sh
# Starts the CUPS scheduler (when it is not running) and sets up the print-to-PDF queue
# "PDF" as the default printer, and a second such queue "PDF-Second", for the printing
# tests. Safe to run again; runs as root,
# through sudo, or as a user that sudo lets run the commands.
set -eu
run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# lpstat -r exits with 0 either way; its words tell.
running() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }

if ! running; then
    run cupsd
    tries=0
    until running; do
        tries=$((tries + 1))
        if [ "$tries" -gt 30 ]; then
            echo "start-print-server: the CUPS scheduler did not start" >&2
            exit 1
        fi
        sleep 1
    done
fi

# The queues' PDF files go to shared folders, not into the printing user's home: the
# tests run with a HOME of their own and must not write into the real one. cups-pdf
# reads cups-pdf-<name>.conf for the device cups-pdf:/<name>.
queue() {
    name=$1
    outdir=$2
    run mkdir -p "$outdir"
    run chmod 1777 "$outdir"
    printf '%s\n' "# A print-to-PDF queue of tarnwick's printing tests (tools/start-print-server.sh)." \
        "Out $outdir" "UserUMask 0022" "Grp lpadmin" "DecodeHexStrings 1" |
        run tee "/etc/cups/cups-pdf-$name.conf" >/dev/null
    if ! lpstat -p "$name" >/dev/null 2>&1; then
        run lpadmin -p "$name" -v "cups-pdf:/$name" -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
            -o printer-is-shared=false -o PageSize=A4
    fi
    run lpadmin -p "$name" -v "cups-pdf:/$name"
    # Without this renderer the PDF holds Type 3 glyphs whose text cannot be read back.
    run lpadmin -p "$name" -o pdftops-renderer-default=pdftocairo
    run cupsenable "$name"
    run cupsaccept "$name"
}
queue PDF /var/spool/cups-pdf/ANONYMOUS
queue PDF-Second /var/spool/cups-pdf/SECOND
run lpadmin -d PDF
lpstat -r
