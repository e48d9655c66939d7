#!/bin/sh
# Runs a Windows program, 64- or 32-bit, under headless 64-bit Wine in a
# private prefix.
#
#   tests/wine/wine-run.sh --prefix DIR PROGRAM [ARGS...]
#   tests/wine/wine-run.sh --prefix DIR (--setup | --kill)
#
# The prefix is created on first use (about 15 s), with the null graphics
# driver so that no X server is needed. A lock makes parallel first uses wait
# for one creation instead of racing. --kill ends the prefix's session: its
# programs and its server.
#
# 32-bit programs run in Wine's WoW64 mode, in the same 64-bit process, with
# Wine's i386 DLLs from build/wine-i386, which scripts/install-deps.sh
# fetches. Without them 64-bit programs run all the same, and Wine fails a
# 32-bit one.
#
# Wine's debug messages are off, but for its errors on exceptions (err:seh)
# which tell of a fault that Wine caught and ignored, unless the caller sets
# WINEDEBUG to say why a step failed.
set -eu

usage() {
  echo "usage: $0 --prefix DIR (--setup | --kill | PROGRAM [ARGS...])" >&2
  exit 2
}

if [ "${1:-}" != --prefix ] || [ $# -lt 3 ]; then usage; fi
mkdir -p "$2"
WINEPREFIX=$(cd "$2" && pwd)/prefix
shift 2
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all,err+seh}"
# No Mono or Gecko: nothing here needs them, and installing them would try
# the network.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

root=$(cd "$(dirname "$0")/../.." && pwd)
dlls_i386=$root/build/wine-i386/usr/lib/i386-linux-gnu/wine
# A prefix made without Wine's i386 DLLs has no 32-bit system files: its
# marker says so, and it is made again once they are there.
ready_marker="$WINEPREFIX/.headless-ready"
if [ -d "$dlls_i386/i386-windows" ]; then
  export WINEDLLPATH="$dlls_i386"
else
  ready_marker="$WINEPREFIX/.headless-ready-64-bit-only"
fi

# The first executable candidate.
find_wine() {
  for candidate in "$@"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}
WINE=$(find_wine "$(command -v wine64 || true)" /usr/lib/wine/wine64 \
  /usr/lib/x86_64-linux-gnu/wine/wine64 /usr/bin/wine) || {
  echo "$0: 64-bit Wine not found (install the wine64 package)" >&2
  exit 1
}
WINESERVER=$(dirname "$WINE")/wineserver
[ "$1" = --kill ] && exec "$WINESERVER" --kill

create_prefix() {
  rm -rf "$WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >/dev/null 2>&1
  # The desktop process that wineboot left running still uses the default
  # driver: end the session so that the next program starts with null.
  "$WINESERVER" --kill
  "$WINESERVER" --wait
  touch "$ready_marker"
}

if [ ! -e "$ready_marker" ]; then
  (
    flock 9
    [ -e "$ready_marker" ] || create_prefix
  ) 9>"$WINEPREFIX.lock"
fi

[ "$1" = --setup ] && exit 0

# Wine's session, the wineserver and the services it starts, outlives the
# program and keeps the standard error of the program that started it, so a
# caller waiting for that pipe to close (CTest does) would wait for the
# session as well. Start the session apart from our output first, kept for a
# few seconds after the last program so that consecutive runs share it. The
# server start fails harmlessly when one is running already.
"$WINESERVER" --persistent=5 </dev/null >/dev/null 2>&1 || true
"$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
exec "$WINE" "$@"
