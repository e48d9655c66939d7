#!/usr/bin/env bash
# Runs both README commands in a plain Debian 12 chroot on a fresh clone of
# HEAD and prints how long each took (CONTRIBUTING.md, Set up); fails if
# either fails. As root, without arguments. The chroot gets this machine's
# Debian sources, apt settings, CA certificates, npm settings and /dev/fuse,
# and the environment's proxy and certificate variables; mmdebstrap mounts
# /proc, /sys and /dev (with /dev/shm) in it. It is made in $TMPDIR or /tmp
# (some 18 GB at its peak) and removed after.
set -euo pipefail

# mmdebstrap runs this script again as its last hook, with the chroot as $1.
if [[ ${MMDEBSTRAP_HOOK:-} == customize ]]; then
  env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    HOME=/root LANG=C.UTF-8 "TERM=${TERM:-dumb}")
  for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY \
    NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR REQUESTS_CA_BUNDLE \
    CURL_CA_BUNDLE GIT_SSL_CAINFO PIP_CERT; do
    if [[ -v $name ]]; then env+=("$name=${!name}"); fi
  done
  failed=0 summary=()
  for command in scripts/run-sample.sh scripts/test-all.sh; do
    echo "debian12-chroot.sh: $command"
    start=$SECONDS outcome=passed
    chroot "$1" env -i "${env[@]}" sh -c "cd /root/quenderfall && $command" \
      </dev/null || outcome="failed (exit $?)" failed=1
    summary+=("debian12-chroot.sh: $command $outcome in $((SECONDS - start)) s")
  done
  # Wine's servers outlive the tests by a few seconds; mmdebstrap unmounts
  # the chroot's /proc, /sys and /dev once this ends.
  for _ in {1..60}; do
    { readlink /proc/[0-9]*/root 2>/dev/null || true; } |
      grep -qxF -- "$(realpath "$1")" || break
    sleep 1
  done
  printf '%s\n' "${summary[@]}"
  exit "$failed"
fi

((EUID == 0)) || { echo "$0: run it as root" >&2; exit 1; }
cd "$(dirname "$0")/.."
command -v mmdebstrap >/dev/null || scripts/install-deps.sh mmdebstrap
sources=/etc/apt/sources.list.d/debian.sources
[[ -f $sources ]] || sources=/etc/apt/sources.list
# The hooks run here, $1 the chroot: the clone is of what is committed, not
# the work tree; Debian's npm in the chroot reads its global settings from
# /etc/npmrc.
# shellcheck disable=SC2016
exec mmdebstrap --variant=minbase --include=git \
  --setup-hook='sync-in /etc/apt/apt.conf.d /etc/apt/apt.conf.d' \
  --customize-hook='cp -r --parents /etc/ssl/certs/ca-certificates.crt /usr/local/share/ca-certificates "$1"' \
  --customize-hook='[ ! -f ~/.npmrc ] || cp ~/.npmrc "$1/root/"' \
  --customize-hook='npmrc=$(npm config get globalconfig 2>/dev/null) || exit 0; [ ! -f "$npmrc" ] || cp "$npmrc" "$1/etc/npmrc"' \
  --customize-hook='[ ! -c /dev/fuse ] || cp -a /dev/fuse "$1/dev/"' \
  --customize-hook='git clone --quiet . "$1/root/quenderfall"' \
  --customize-hook=scripts/debian12-chroot.sh \
  bookworm /dev/null "$sources"
