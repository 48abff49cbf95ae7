#!/usr/bin/env bash
# Regenerates the golden dumps under tests/golden from a build's hssi-fit. Run it on purpose, after
# a deliberate change of a device generator or of a dump format, and review the difference before
# committing it. Argument: the build directory (default: build/default, configured if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default >/dev/null
  build=build/default
fi
cmake --build "$build" --target hssi-fit hssi
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
"$build/tools/hssi-fit" --part TV-S1 --db-dir "$db" --dump-device-db tests/golden/tv_s1_device_db.txt >/dev/null
echo "regenerated tests/golden/tv_s1_device_db.txt ($(wc -l < tests/golden/tv_s1_device_db.txt) lines)"
for part in TV-S1 TV-S2; do
  golden=tests/golden/$(echo "$part" | tr 'A-Z-' 'a-z_')_device.txt
  "$build/tools/hssi-fit" --part "$part" --db-dir "$db" --dump-device "$golden" >/dev/null
  echo "regenerated $golden ($(wc -l < "$golden") lines)"
done
cmake --build "$build" --target hssi_tv_design_test
HSSI_SOURCE_DIR=$PWD HSSI_REGEN_GOLDEN=1 "$build/tests/hssi/hssi_tv_design_test" \
  --gtest_filter=TvDesignTest.DumpAfterEachOperationMatchesGolden >/dev/null
echo "regenerated tests/golden/tv_design_ops.txt ($(wc -l < tests/golden/tv_design_ops.txt) lines)"
git --no-pager diff --stat -- tests/golden || true
