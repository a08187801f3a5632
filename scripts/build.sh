#!/usr/bin/env bash
# Builds the web UI and the desktop program (build/app/lumeno), installing what is missing first.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
"$top/scripts/setup.sh"
build_web
say "building the desktop program, the local service and lumeno-sync"
BUILD_TARGETS="lumeno lumeno-service lumeno-sync" cmake_build app -DCMAKE_BUILD_TYPE=RelWithDebInfo
