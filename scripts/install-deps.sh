#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian machine, as
# root. Packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(
  cmake g++ make python3 libgtest-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 googletest wine64
  clang libclang-rt-14-dev libbenchmark-dev valgrind clang-tidy clang-format
)
# Or only the packages named on the command line.
if (($#)); then packages=("$@"); fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q 'install ok installed' || missing+=("$package")
done
# Node.js and npm, for the SBOM validator, unless the machine has them
# (its own Node.js may bring npm without Debian's npm package).
if ! (($#)) && ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The release check's SBOM validator, as package-lock.json pins it.
if ! (($#)); then
  sbom="$(dirname "$0")/sbom"
  if ! [[ $sbom/node_modules/.package-lock.json -nt $sbom/package-lock.json ]]
  then
    (cd "$sbom" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
