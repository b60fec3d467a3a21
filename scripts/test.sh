#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once with
# AddressSanitizer + UndefinedBehaviorSanitizer, once with ThreadSanitizer,
# then the decoder's fuzz target for a short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Sanitizer options come with the test presets (CMakePresets.json).

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

echo "== ThreadSanitizer build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" -L tsan

if [ -x fuzz/run.sh ] || [ -f fuzz/run.sh ]; then
  echo "== Fuzzing the decoder"
  bash fuzz/run.sh
fi
