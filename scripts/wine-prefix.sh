#!/bin/sh
# Creates (or refreshes) the quiet 64-bit Wine prefix that the Windows tests
# run in.  Safe to call from CI and from several test processes at once: one
# creates the prefix, the others wait for it.
#
#   scripts/wine-prefix.sh            create it if it is missing
#   scripts/wine-prefix.sh --force    create it anew
#
# ORV_WINEPREFIX chooses the folder (default: $HOME/.wine-orv).
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/wine-env.sh"

if [ -z "$ORV_WINE" ]; then
    echo "wine-prefix.sh: no Wine found (install Debian's wine and wine64)" >&2
    exit 1
fi

force=0
[ "${1:-}" = "--force" ] && force=1

mkdir -p "$(dirname "$WINEPREFIX")"
lock="$WINEPREFIX.lock"
exec 9>"$lock"
flock 9

if [ "$force" != 1 ] && orv_prefix_ready; then
    exit 0
fi

start=$(date +%s)
if [ "$force" = 1 ] || [ ! -f "$WINEPREFIX/.orv-ready" ]; then
    rm -rf "$WINEPREFIX"
    # wineboot -i: initialise the prefix; -u would also run the updates of
    # an existing one.  Its output is noise about the missing display.
    if ! "$ORV_WINE" wineboot -i >"$WINEPREFIX.log" 2>&1; then
        echo "wine-prefix.sh: wineboot failed, see $WINEPREFIX.log" >&2
        exit 1
    fi
    # Wait until the boot has finished writing the prefix.
    "$ORV_WINESERVER" -w || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-prefix.sh: the prefix $WINEPREFIX was not created, see $WINEPREFIX.log" >&2
        exit 1
    fi
    touch "$WINEPREFIX/.orv-ready"
fi
# Arial: Windows has it, Wine does not.  Wine draws a face that it lacks in
# its default font, which is Liberation Sans only while that is the first
# it finds; the label-text suite measures Arial's widths and heights, so
# Liberation Sans (fonts-liberation2, the same metrics) is named Arial's
# replacement, as a family of its own name.  A prefix made before this step
# gets it here, in place.
if [ ! -f "$WINEPREFIX/.orv-fonts" ]; then
    if ! "$ORV_WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ \
        /d 'Liberation Sans' /f >>"$WINEPREFIX.log" 2>&1; then
        echo "wine-prefix.sh: the font replacement failed, see $WINEPREFIX.log" >&2
        exit 1
    fi
    "$ORV_WINESERVER" -w || true
    touch "$WINEPREFIX/.orv-fonts"
fi
echo "wine-prefix.sh: prefix $WINEPREFIX ready in $(($(date +%s) - start)) s"
