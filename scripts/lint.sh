#!/usr/bin/env bash
# The one lint entry point: clang-format and the include layers on our C++, eslint + prettier on the
# web UI.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$top"
say "clang-format"
git ls-files -co --exclude-standard '*.cpp' '*.hpp' | xargs -r clang-format --dry-run --Werror
say "include layers"
/usr/bin/python3 scripts/check_layers.py
if [ -f web/package.json ]; then
  say "eslint + prettier"
  (cd web && npm run --silent lint)
fi
