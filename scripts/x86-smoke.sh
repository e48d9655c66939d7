#!/usr/bin/env bash
# Runs the 32-bit quenderfall.exe end to end under 32-bit Wine: once against
# the 32-bit sample WinCron with three forms and once with /?, each checked
# whole as the 64-bit end-to-end tests are (tests/wine/e2e.py).
#
# The build machines run i386 programs only through user-mode emulation
# (qemu), so this is slow: creating the 32-bit prefix took half an hour on a
# busy 2-core machine (it is kept for later runs), starting its session
# minutes more, and each program takes a minute or two after that. It is
# therefore not part of scripts/test-all.sh, and CI does not run it.
#
# The i386 binfmt entry that hands 32-bit programs to qemu is registered only
# for the runs and removed when the script ends, however it ends: while it is
# there, creating a 64-bit Wine prefix is slow too, as its 32-bit half then
# runs emulated.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/windows-x86
binfmt=/proc/sys/fs/binfmt_misc
entry=quenderfall-i386
run=("$root/scripts/wine-run.sh" --win32 --prefix "$build/wine")

# Hands i386 ELF executables to qemu: O and P give it the program's own
# file and name, F opens qemu now, for every later use.
register_i386() {
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  unregister_i386
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":$entry:M::$magic:$mask:/usr/bin/qemu-i386-static:OPF" \
    >"$binfmt/register"
}

unregister_i386() {
  if [ -e "$binfmt/$entry" ]; then echo -1 >"$binfmt/$entry"; fi
}

# One session for all runs, with one wineserver: a command interpreter that
# waits on a pipe the script holds open. The services the session starts
# write to its log, not to the output of a program under test.
start_session() {
  local fifo=$build/wine/session.in
  rm -f "$fifo"
  mkfifo "$fifo"
  "${run[@]}" cmd.exe <"$fifo" >"$build/wine/session.log" 2>&1 &
  exec 3>"$fifo"
  # The interpreter writes its prompt, then the line echo prints, on one line.
  echo "echo session-ready" >&3
  local deadline=$((SECONDS + 1800))
  until grep -qE '(^|>)session-ready' "$build/wine/session.log"; do
    kill -0 $! 2>/dev/null || { echo "the session ended early"; return 1; }
    ((SECONDS < deadline)) || { echo "no session after 30 minutes"; return 1; }
    sleep 5
  done
}

e2e() {
  python3 "$root/tests/wine/e2e.py" --case "$1" --timeout-scale 10 \
    --quenderfall "$build/quenderfall.exe" \
    --sample "$build/tests/wine/sample_wincron.exe" \
    --on-desktop "$build/tests/wine/on_desktop.exe" -- "${run[@]}"
}

# Each step's time, printed at the end however the script ends.
timings=""
step=""
began=$SECONDS
begin_step() {
  end_step "$SECONDS"
  step=$1
  began=$SECONDS
  echo "== $step ($(date +%T))"
}
end_step() {
  if [ -n "$step" ]; then
    timings+=$(printf '%6d s  %s' $(($1 - began)) "$step")$'\n'
  fi
  step=""
}

finish() {
  local status=$? ended=$SECONDS
  if [ "$status" != 0 ] && [ -n "$step" ]; then
    step+=" (stopped here, status $status)"
  fi
  end_step "$ended"
  exec 3>&- || true
  if [ -e "$build/wine/prefix" ]; then "${run[@]}" --kill || true; fi
  unregister_i386
  echo "== timings"
  printf '%s' "$timings"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

begin_step "install"
scripts/install-deps.sh
# The 32-bit Wine and the emulator: not in the test command's packages, as it
# has no use for them.
dpkg --print-foreign-architectures | grep -qx i386 ||
  dpkg --add-architecture i386
scripts/install-deps.sh qemu-user-static wine32:i386

begin_step "build"
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 -j "$(nproc)" \
  --target quenderfall sample_wincron on_desktop >/dev/null

begin_step "32-bit prefix (made once, kept in the build tree)"
register_i386
"${run[@]}" --setup
begin_step "session start"
start_session

mkdir -p "$build/x86-smoke"
cd "$build/x86-smoke"
failed=0
for case in "three forms" "help /?"; do
  begin_step "e2e $case"
  e2e "$case" || failed=1
done
end_step "$SECONDS"
exit "$failed"
