#!/bin/sh
# Runs a Windows program under headless 64-bit Wine in a private prefix.
#
#   scripts/wine-run.sh [--win32] --prefix DIR PROGRAM [ARGS...]
#   scripts/wine-run.sh [--win32] --prefix DIR (--setup | --kill)
#
# The prefix is created on first use (about 15 s), with the null graphics
# driver so that no X server is needed. A lock makes parallel first uses wait
# for one creation instead of racing. --kill ends the prefix's session: its
# programs and its server.
#
# --win32 runs 32-bit Wine in a 32-bit prefix instead. Where i386 programs run
# only through user-mode emulation, that takes minutes for each program, so
# the caller keeps one session running for all of them (scripts/x86-smoke.py).
# It may name the loader to use in WINE32 (one that runs under qemu); the
# setup writes to stderr.
#
# Wine's debug messages are off unless the caller sets WINEDEBUG to say why a
# step failed.
set -eu

usage() {
  echo "usage: $0 [--win32] --prefix DIR (--setup | --kill | PROGRAM [ARGS...])" >&2
  exit 2
}

win32=false
if [ "${1:-}" = --win32 ]; then
  win32=true
  shift
fi
[ "${1:-}" = --prefix ] && [ $# -ge 3 ] || usage
mkdir -p "$2"
WINEPREFIX=$(cd "$2" && pwd)/prefix
shift 2
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and installing them would try
# the network.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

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
if $win32; then
  export WINEARCH=win32
  WINE=$(find_wine "${WINE32:-}" /usr/lib/wine/wine \
    /usr/lib/i386-linux-gnu/wine/wine) || {
    echo "$0: 32-bit Wine not found (install the wine32:i386 package)" >&2
    exit 1
  }
else
  WINE=$(find_wine "$(command -v wine64 || true)" /usr/lib/wine/wine64 \
    /usr/lib/x86_64-linux-gnu/wine/wine64 /usr/bin/wine) || {
    echo "$0: 64-bit Wine not found (install the wine64 package)" >&2
    exit 1
  }
fi
WINESERVER=$(dirname "$WINE")/wineserver
[ "$1" = --kill ] && exec "$WINESERVER" --kill

ready_marker="$WINEPREFIX/.headless-ready"

create_prefix() {
  rm -rf "$WINEPREFIX"
  # Emulated, the setup takes longer than the five minutes the first program
  # waits for it; that program then fails while the setup goes on. Wait for
  # the setup's session to end instead.
  if $win32; then
    "$WINE" wineboot --init >&2 || "$WINESERVER" --wait
  else
    "$WINE" wineboot --init >/dev/null 2>&1
  fi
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
# The 32-bit caller has its session running already.
$win32 && exec "$WINE" "$@"

# Wine's session, the wineserver and the services it starts, outlives the
# program and keeps the standard error of the program that started it, so a
# caller waiting for that pipe to close (CTest does) would wait for the
# session as well. Start the session apart from our output first, kept for a
# few seconds after the last program so that consecutive runs share it. The
# server start fails harmlessly when one is running already.
"$WINESERVER" --persistent=5 </dev/null >/dev/null 2>&1 || true
"$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
exec "$WINE" "$@"
