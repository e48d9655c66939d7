#!/usr/bin/env bash
# Installs, as root, the Debian packages the build and the tests need that
# are missing, then the two Node tools and Wine's 32-bit DLLs (CONTRIBUTING.md,
# Set up); with package names, only those packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make python3 libgtest-dev
  python3-debian python3-pefile strip-nondeterminism
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 googletest wine64
  clang libclang-rt-14-dev libbenchmark-dev valgrind clang-tidy clang-format
  shellcheck vulture gcovr osslsigncode libengine-pkcs11-openssl softhsm2
  opensc reprotest diffoscope-minimal disorderfs faketime unzip
)
# Debian's Node.js and npm for the Node tools, each only where its command
# is missing: a machine that brings a Node.js of its own has its own npm,
# which Debian's npm package is not to go on top of.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if (($#)); then packages=("$@"); fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

(($#)) && exit 0

for tool in release/sbom scripts/markdown-links; do
  if ! [[ $tool/node_modules/.package-lock.json -nt \
        $tool/package-lock.json ]]; then
    (cd "$tool" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done

# 64-bit Wine runs 32-bit Windows programs in its WoW64 mode once it finds
# Wine's i386 DLLs (tests/wine/wine-run.sh points WINEDLLPATH at them). They
# come from the libwine:i386 package of the same version as the installed
# libwine, only unpacked: installing it would pull in some 200 32-bit Linux
# packages that nothing here needs.
dlls=build/wine-i386
version=$(dpkg-query -W -f='${Version}' libwine)
if [ "$(cat "$dlls/version" 2>/dev/null)" != "$version" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt-get update -q
  fi
  # Fetched where apt's own user may write.
  download=$(mktemp -d)
  chown _apt "$download" 2>/dev/null || true
  (cd "$download" && apt-get download -q "libwine:i386=$version")
  rm -rf "$dlls"
  mkdir -p "$dlls"
  dpkg-deb -x "$download"/libwine_*_i386.deb "$dlls"
  rm -r "$download"
  echo "$version" >"$dlls/version"
fi
