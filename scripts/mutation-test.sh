#!/usr/bin/env bash
# Compiles every one-line mutation of every example and flow design (tests/flows/design_mutants.cpp
# says which) with the optimised build's hssi-fit; the suite compiles a seeded sample of them.
# Prints each mutant that ends in an internal error, a signal, a time-out or a failure that names
# no atom, with its file kept under the work folder, and exits 1 when there is one.
#   bash scripts/mutation-test.sh [JOBS] [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-4}"
work="${2:-build/default/mutants}"
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target design_mutants hssi-fit hssi
exec build/default/tests/flows/design_mutants --fit build/default/tools/hssi-fit --work "$work" --jobs "$jobs" \
  examples/*.hssi tests/flows/designs/*.hssi
