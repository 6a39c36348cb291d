#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for a while.
#   tools/fuzz.sh [seconds per target, default 60; 0 runs the seeds only] [target name, default all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
only=${2:-}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOCOVAL_FUZZ=ON -DCOCOVAL_GUI=OFF -DCOCOVAL_BENCH=OFF
fi
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  if [ -n "$only" ] && [ "$name" != "$only" ]; then continue; fi
  cmake --build build-fuzz --target "fuzz_$name" --parallel "$(nproc)"
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  if [ -d "fuzz/corpus/$name" ]; then seeds=("fuzz/corpus/$name"); fi
  # The exchange formats are seeded with the test fixtures, gathered into one flat folder.
  fixtures=()
  case "$name" in
    exchange) fixtures=(tests/fixtures/exchange/*/import.cvl tests/fixtures/exchange/*/export.cvl) ;;
    clipboard) fixtures=(tests/fixtures/exchange/*/paste.txt tests/fixtures/exchange/*/copy.txt) ;;
  esac
  if [ ${#fixtures[@]} -gt 0 ]; then
    seeddir="build-fuzz/seeds/$name"
    rm -rf "$seeddir" && mkdir -p "$seeddir"
    for f in "${fixtures[@]}"; do
      [ -f "$f" ] && cp "$f" "$seeddir/$(basename "$(dirname "$f")")-$(basename "$f")"
    done
    seeds+=("$seeddir")
  fi
  # Inputs may be as long as the longest seed (at least 64 KiB): a seed cut short to the limit, as
  # libFuzzer cuts it, is no longer the file it was (an index cut short does not even open).
  maxlen=65536
  if [ ${#seeds[@]} -gt 0 ]; then
    longest=$(find "${seeds[@]}" -type f -printf '%s\n' | sort -n | tail -n 1)
    if [ -n "$longest" ] && [ "$longest" -gt "$maxlen" ]; then maxlen=$longest; fi
  fi
  # tmpfs keeps the per-input file writes cheap
  tmp=$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")
  if [ "$seconds" = 0 ]; then
    # The seeds alone, as the tests do: the targets build and every seed runs clean.
    echo "== fuzz_$name over its seeds"
    TMPDIR=$tmp "build-fuzz/fuzz/fuzz_$name" "${seeds[@]}" -runs=0 -max_len="$maxlen" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$name-"
    continue
  fi
  echo "== fuzz_$name for ${seconds}s"
  TMPDIR=$tmp "build-fuzz/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len="$maxlen" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$name-" -print_final_stats=1
done
