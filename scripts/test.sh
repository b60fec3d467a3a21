#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once with
# AddressSanitizer + UndefinedBehaviorSanitizer, once with ThreadSanitizer,
# then the decoder's fuzz target for a short fixed time, then builds and
# checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
results=$(mktemp)
trap 'rm -f "$results"' EXIT
# Runs ctest with the given arguments and keeps its closing count for the summary.
run_ctest() {
  ctest "$@" | tee -a "$results"
  return "${PIPESTATUS[0]}"
}
# Sanitizer options come with the test presets (CMakePresets.json).

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
run_ctest --preset debug -j "$jobs"

echo "== ThreadSanitizer build"
cmake --preset tsan >/dev/null
# Only the programs whose tests carry the tsan label: the threads meet there.
tsan_targets=(net_SocketErrorTest net_IdIOHandlerSocketTest net_IdTCPClientTest
  telnet_reader_tests decoder_client_test app_wire_test reliability_client_test ctl_session_test)
cmake --build --preset tsan -j "$jobs" --target "${tsan_targets[@]}"
run_ctest --preset tsan -j "$jobs" -L tsan

echo "== Fuzzing the decoder"
bash fuzz/run.sh

echo "== Debian package"
# Built from the release preset, then checked: contents, lintian, metadata.
bash scripts/package.sh
bash scripts/check-package.sh

# One closing line over both test runs.
total=$(($(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$results" | paste -sd+)))
failed=$(($(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$results" | paste -sd+)))
echo "Summary: $((total - failed)) passed, $failed failed"
