#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds, and runs every test: the Release build, then the
# table engine again under AddressSanitizer and UBSan, then the fuzz targets over their seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/deps.sh"
"$root/tools/build.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --no-tests=error --output-on-failure --parallel "$jobs"

# The engine's readers face damaged files; run its tests with the sanitizers too.
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f build-asan/CMakeCache.txt ]; then
  cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCOCOVAL_GUI=OFF \
        -DCOCOVAL_BENCH=OFF -DCOCOVAL_SANITIZE=ON
fi
cmake --build build-asan --parallel "$jobs"
ctest --test-dir build-asan --no-tests=error --output-on-failure --parallel "$jobs"

# The fuzz targets (clang, libFuzzer) build and run clean over their seeds; tools/fuzz.sh N fuzzes for N s.
"$root/tools/fuzz.sh" 0
