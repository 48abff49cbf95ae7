#!/usr/bin/env bash
# Builds the plug-in, the stand-in host and hssi-fit, then runs hssi-fit on the bundled example.
# Extra arguments go to hssi-fit (default: the bundled TERMOLAV example).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [ "$#" -eq 0 ]; then
  set -- --design examples/tv_duplex.hssi
fi
exec build/default/tools/hssi-fit "$@"
