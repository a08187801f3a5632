#!/usr/bin/env bash
# clang-tidy's naming check (.clang-tidy, and service/.clang-tidy for the service) over every C++
# file of ours that a build compiles: src/, service/, tools/. It needs a built tree, for its
# compile_commands.json and generated headers: by default build/test, as scripts/test.sh leaves it.
# Debian's clang-tidy is 14, so it parses as clang 14 does: -std=c++2b for g++'s c++23, the fuzz
# build's stand-in <expected> (clang 14 cannot read libstdc++ 12's), and asio told that the
# standard coroutines are there. Compiler warnings are g++'s business and are not repeated here.
# Usage: scripts/tidy.sh [build dir] [files...]   (no files: all of them)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dir=$(cd "${1:-$top/build/test}" && pwd)
shift || true
if [ ! -f "$dir/compile_commands.json" ]; then
  say "no $dir/compile_commands.json: build the tree first (scripts/test.sh builds build/test)"
  exit 1
fi

if [ $# -eq 0 ]; then
  mapfile -t files < <(python3 - "$dir/compile_commands.json" "$top" <<'EOF'
import json, sys
top = sys.argv[2]
ours = tuple(f"{top}/{d}/" for d in ("src", "service", "tools", "bench"))
files = {entry["file"] for entry in json.load(open(sys.argv[1]))}
print("\n".join(sorted(f for f in files if f.startswith(ours) and "/build/" not in f)))
EOF
  )
else
  files=("$@")
fi

say "naming check of ${#files[@]} files"
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy -p "$dir" --quiet \
    --extra-arg=-std=c++2b --extra-arg=-w \
    --extra-arg=-DASIO_HAS_CO_AWAIT=1 --extra-arg=-DASIO_HAS_STD_COROUTINE=1 \
    --extra-arg=-isystem"$top/src/sync/transform/fuzz/compat" \
    2> >(grep -v -E '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' >&2)
