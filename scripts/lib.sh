# Shared by the scripts: project root, the project-local Node first on PATH, and build helpers.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PATH="$top/.tools/bin:$PATH"
# LUMENO_JOBS caps the parallel jobs, for builds that share the machine with others.
jobs=${LUMENO_JOBS:-$(nproc)}

say() { printf '[%s] %s\n' "$(basename "$0" .sh)" "$*"; }

# Builds web/dist when any web source is newer than the last build.
build_web() {
  local stamp="$top/web/dist/index.html"
  if [ ! -f "$stamp" ] || [ -n "$(find "$top/web" \( -path "$top/web/node_modules" -o -path "$top/web/dist" \) -prune \
        -o -type f -newer "$stamp" -print -quit)" ]; then
    say "building the web UI"
    (cd "$top/web" && npm run --silent build)
    touch "$stamp"
  fi
}

# cmake_build DIR [cmake -D options...]: configures once, then builds incrementally; only the targets
# named in $BUILD_TARGETS when that is set.
cmake_build() {
  local dir="$top/build/$1"
  shift
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.lumeno-options" 2>/dev/null)" != "$*" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
    echo "$*" >"$dir/.lumeno-options"
  fi
  local targets=()
  for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}
