#!/usr/bin/env bash
# Builds the image transform's libFuzzer targets with clang in build/fuzz (LUMENO_FUZZ=ON) and runs
# each for a bounded time over its seed corpus. Every crash, timeout or out-of-memory input found is
# copied to src/sync/transform/fuzz/regressions/ as {target}-{name}, where the unit tests replay it.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${1:-20}
dir="$top/build/fuzz"
fuzz_src="$top/src/sync/transform/fuzz"

say "building the fuzz targets with clang"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DLUMENO_FUZZ=ON -DLUMENO_DESKTOP=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
# Read whole before searching: grep -q leaving early would end ninja with SIGPIPE, which pipefail
# turns into "no targets".
targets=$(cmake --build "$dir" --target help)
if ! grep -q '^lumeno_fuzzers' <<<"$targets"; then
  say "no fuzz targets: src/CMakeLists.txt lacks the include(Fuzz) / add_subdirectory(sync/transform/fuzz) hook"
  exit 1
fi
cmake --build "$dir" --target lumeno_fuzzers -j "$jobs"

failed=0
for target in decode exif args icc raw; do
  corpus="$dir/corpus/$target"
  artifacts="$dir/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$fuzz_src/seeds/$target/"* "$corpus/" 2>/dev/null || true
  say "$target: ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$dir/$target.log"; then
    failed=1
    tail -40 "$dir/$target.log"
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$dir/$target.log" || true
  for found in "$artifacts"/*; do
    [ -e "$found" ] || continue
    cp "$found" "$fuzz_src/regressions/$target-$(basename "$found")"
    say "kept $target-$(basename "$found") as a regression input"
  done
done
exit "$failed"
