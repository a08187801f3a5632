#!/bin/sh
# Runs a command in a private D-Bus session with a fresh, unlocked gnome-keyring of its own, in a
# throw-away profile: never the developer's own keyring. With --no-keyring the bus has no Secret
# Service at all.
set -eu
keyring=yes
if [ "${1:-}" = "--no-keyring" ]; then keyring=no; shift; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/runtime"
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
unset DISPLAY WAYLAND_DISPLAY
export LUMENO_TEST_KEYRING="$keyring"
# A bus that can start nothing: the standard session bus without its service directories, so no
# Secret Service can be activated on it either.
sed -e '/<standard_session_servicedirs/d' -e '/<servicedir>/d' -e '/<includedir>/d' \
  /usr/share/dbus-1/session.conf >"$tmp/bus.conf"
config=""
if [ "$keyring" = no ]; then config="--config-file=$tmp/bus.conf"; fi
# An empty password would leave no login keyring, and creating one would need a prompt.
exec dbus-run-session $config -- sh -c '
  if [ "$LUMENO_TEST_KEYRING" = yes ]; then
    printf %s "lumeno-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  fi
  exec "$@"' sh "$@"
