#!/usr/bin/env bash
# Runs every test suite: lint, C++ unit tests (plain and under ASan+UBSan), the naming check, web
# unit tests, and the end-to-end tests of the real program under Xvfb in private D-Bus sessions.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
"$top/scripts/setup.sh"
build_web

"$top/scripts/lint.sh"

say "the program, the service and lumeno-sync as the run command builds them (optimised)"
BUILD_TARGETS="lumeno lumeno-service lumeno-sync" cmake_build app -DCMAKE_BUILD_TYPE=RelWithDebInfo

say "C++ unit tests"
cmake_build test -DCMAKE_BUILD_TYPE=Debug -DLUMENO_AUTOMATION=ON
ctest --test-dir "$top/build/test" --output-on-failure -j "$jobs"

say "naming check (clang-tidy) over build/test's sources"
"$top/scripts/tidy.sh" "$top/build/test"

say "C++ unit tests under ASan+UBSan"
cmake_build asan -DCMAKE_BUILD_TYPE=Debug -DLUMENO_SANITIZE=ON -DLUMENO_DESKTOP=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" ctest --test-dir "$top/build/asan" --output-on-failure -j "$jobs"

say "the service's bad-input sweep under ASan+UBSan"
LUMENO_BUILD="$top/build/asan" /usr/bin/python3 -m pytest -q -p no:cacheprovider "$top/tests/service/test_bad_input.py"

say "fuzzing the image decoders, EXIF and argument decoding (bounded)"
"$top/scripts/fuzz.sh" 20

say "web unit tests"
(cd "$top/web" && npm test --silent)

say "web UI in headless Chromium"
# Every check in the folder, so a new one cannot be left out; two of its files are their helpers.
for check in "$top"/web/tests/browser/*.js; do
  case "$(basename "$check")" in local-service.js | run-steps.js) continue ;; esac
  (cd "$top/web" && node "tests/browser/$(basename "$check")")
done

say "end-to-end tests"
LUMENO_BUILD="$top/build/test" xvfb-run -a -s "-screen 0 1920x1080x24" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$top/tests"
