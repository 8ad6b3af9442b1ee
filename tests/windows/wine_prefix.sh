#!/bin/sh
# wine_prefix.sh start|stop WINE WINESERVER PREFIX
#
# The Wine prefix of a test run: "start" makes it once (later runs find it
# made), "stop" ends its wine server, which otherwise lingers after the last
# program. Headless: no X display is used, and Wine's Mono and Gecko, which
# would ask to be installed through a window, are not wanted.
set -eu
Verb=$1 Wine=$2 Server=$3
export WINEPREFIX=$4 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
case $Verb in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      "$Wine" wineboot --init
      "$Server" -w  # the prefix is written out when the server has finished
    fi
    ;;
  stop)
    "$Server" -k 2>/dev/null || true  # none running is no failure
    # The server leaves its folder in the temporary folder, wine-XXXXXX/
    # server-DEVICE-INODE (of the prefix, in hexadecimal); it is gone now,
    # and so goes the folder.
    Id=$(printf 'server-%x-%x' "0x$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    for Dir in "${TMPDIR:-/tmp}"/wine-*/"$Id"; do
      if [ -d "$Dir" ]; then
        rm -rf "$Dir"
        rmdir "$(dirname "$Dir")" 2>/dev/null || true
      fi
    done
    ;;
  *)
    echo "usage: wine_prefix.sh start|stop WINE WINESERVER PREFIX" >&2
    exit 2
    ;;
esac
