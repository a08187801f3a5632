#!/usr/bin/env bash
# Builds everything and runs the desktop program on the user's display (under Xvfb when there is
# none), with the local service when it has been built.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
"$top/scripts/build.sh"

service="$top/build/app/lumeno-service"
if [ -x "$service" ]; then
  say "starting the local service on 127.0.0.1:3000"
  "$service" --dev --data-dir "${LUMENO_SERVICE_DATA:-$top/build/service-data}" \
    --face-node "$top/.tools/bin/node" --face-worker "$top/service/face-worker/worker.js" &
  service_pid=$!
  trap 'kill $service_pid 2>/dev/null || true' EXIT
fi

program="$top/build/app/lumeno"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$program"
else
  say "no display found: running Lumeno under Xvfb (a virtual display you cannot see)"
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$program"
fi
