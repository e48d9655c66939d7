#!/usr/bin/env bash
# Installs what the benchmarks need and runs them (scripts/bench.py), which
# writes bench/RESULTS.md and bench/results.svg.
#
#   scripts/bench.sh [--quick]
#   scripts/bench.sh --report MEASUREMENTS.json
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps.sh python3-matplotlib
# Debian's python3, whose modules python3-matplotlib installs, even where
# another python3 comes first on the PATH.
exec /usr/bin/python3 scripts/bench.py "$@"
