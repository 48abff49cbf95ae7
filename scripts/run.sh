#!/usr/bin/env bash
# Builds the plug-in, the stand-in host and hssi-fit (no test program), then runs hssi-fit on the bundled example.
# Extra arguments go to hssi-fit (default: the bundled TERMOLAV example).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
# Only what hssi-fit needs: the tool, the stand-in host and the plug-in, not the tests.
cmake --build --preset default --target hssi-fit
if [ "$#" -eq 0 ]; then
  set -- --design examples/tv_duplex.hssi
fi
exec build/default/tools/hssi-fit "$@"
