#!/usr/bin/env bash
# Prints how many jobs the test command's builds and tests run at once:
# PLUGBOARD_JOBS when it is set and not empty (a whole number from 1 to
# 9999), else the number of processors.
set -euo pipefail
if [ -z "${PLUGBOARD_JOBS:-}" ]; then
  nproc
elif [[ $PLUGBOARD_JOBS =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "$PLUGBOARD_JOBS"
else
  echo "PLUGBOARD_JOBS must be a whole number from 1 to 9999." >&2
  exit 1
fi
