#!/usr/bin/env bash
# Installs a Lumeno package for the current user into the layout the updater maintains:
#   $XDG_DATA_HOME/com.quarndale.lumeno/app/versions/<version>/   the unpacked release
#   $XDG_DATA_HOME/com.quarndale.lumeno/app/current               symlink to it, swapped in one step
# plus the launcher ~/.local/bin/lumeno, the desktop entry and the icons under $XDG_DATA_HOME.
# Running it again with the same package leaves the same result.
#
#   scripts/install.sh [--version V] [--public-key FILE] PACKAGE
#       PACKAGE is lumeno-<version>-linux-x86_64.tar.gz or the folder package.sh staged it from;
#       with --public-key the archive's .minisig beside it must verify first.
#   scripts/install.sh --uninstall
#       removes the program, launcher, desktop entry, icons and an autostart entry that starts it;
#       the user's settings, data and stored sign-in stay.
set -euo pipefail

say() { printf '[install] %s\n' "$*"; }
die() {
  say "error: $*" >&2
  exit 1
}
# Options that take a value: the value must be there.
need() { [ "$2" -ge 2 ] || die "$1 needs a value"; }

# The XDG rules ignore relative values, as the program does.
xdg_home() {
  local value=$1 fallback=$2
  case $value in
  /*) printf '%s' "$value" ;;
  *)
    case ${HOME:-} in
    /*) printf '%s/%s' "$HOME" "$fallback" ;;
    *) die "neither \$XDG_* nor \$HOME is set to an absolute path" ;;
    esac
    ;;
  esac
}

data_home=$(xdg_home "${XDG_DATA_HOME:-}" .local/share)
config_home=$(xdg_home "${XDG_CONFIG_HOME:-}" .config)
prefix="$data_home/com.quarndale.lumeno/app"
launcher="$HOME/.local/bin/lumeno"
entry="$data_home/applications/com.quarndale.lumeno.desktop"
icons="$data_home/icons/hicolor"
program="$prefix/current/lumeno"

# Replaces `link` with a symlink to `target` in one rename, so nothing ever sees it missing.
swap_link() {
  local target=$1 link=$2 temp
  temp="$(dirname "$link")/.$(basename "$link").$$"
  ln -sfn "$target" "$temp"
  mv -Tf "$temp" "$link"
}

# Desktop-entry quoting of one Exec argument; `%` is doubled because Exec expands field codes.
exec_quote() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s=${s//%/%%}
  printf '"%s"' "$s"
}

refresh_menus() {
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data_home/applications" 2>/dev/null || true
  fi
}

uninstall() {
  if [ -L "$launcher" ] && [ "$(readlink "$launcher")" = "$program" ]; then
    rm -f "$launcher"
  fi
  rm -f "$entry"
  rm -f "$icons"/*/apps/com.quarndale.lumeno.png "$icons"/scalable/apps/com.quarndale.lumeno.svg
  # The program's own autostart entry would start a program that is gone.
  local autostart="$config_home/autostart/com.quarndale.lumeno.desktop"
  if [ -f "$autostart" ] && grep -qF "$prefix/" "$autostart"; then
    rm -f "$autostart"
  fi
  rm -rf "$prefix"
  refresh_menus
  say "removed Lumeno; settings and data stay in $config_home/com.quarndale.lumeno and $data_home/com.quarndale.lumeno"
}

version=
pubkey=
package=
while [ $# -gt 0 ]; do
  case $1 in
  --uninstall) uninstall && exit 0 ;;
  --version) need "$1" $# && version=$2 && shift 2 ;;
  --public-key) need "$1" $# && pubkey=$2 && shift 2 ;;
  -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" && exit 0 ;;
  -*) die "unknown option $1 (see --help)" ;;
  *)
    [ -z "$package" ] || die "one package at a time"
    package=$1 && shift
    ;;
  esac
done
[ -n "$package" ] || die "no package given (see --help)"
[ -e "$package" ] || die "$package does not exist"

if [ -z "$version" ]; then
  base=$(basename "$package")
  base=${base%.tar.gz}
  version=${base#lumeno-}
  version=${version%-linux-x86_64}
  [ "$version" != "$base" ] || die "cannot tell the version from $package: pass --version"
fi
# The version names a folder: a semantic version, never a path.
[[ $version =~ ^[0-9A-Za-z][0-9A-Za-z.+-]*$ ]] || die "\`$version\` is not a version"

if [ -n "$pubkey" ]; then
  [ -f "$package" ] || die "--public-key checks an archive, not a folder"
  command -v minisign >/dev/null || die "minisign is not installed (apt-get install minisign)"
  minisign -V -q -p "$pubkey" -m "$package" >/dev/null || die "the signature of $package does not verify"
fi

if [ -e "$launcher" ] || [ -L "$launcher" ]; then
  if [ ! -L "$launcher" ] || [ "$(readlink "$launcher")" != "$program" ]; then
    die "$launcher exists and is not this installation's launcher; move it away first"
  fi
fi

mkdir -p "$prefix/versions"
staging=$(mktemp -d "$prefix/versions/.staging-XXXXXX")
aside=
cleanup() {
  rm -rf "$staging"
  if [ -n "$aside" ]; then rm -rf "$aside"; fi
}
trap cleanup EXIT

if [ -d "$package" ]; then
  cp -a "$package/." "$staging/"
else
  tar -xzf "$package" -C "$staging" --no-same-owner || die "cannot unpack $package"
fi
if [ ! -f "$staging/lumeno" ] || [ -L "$staging/lumeno" ] || [ ! -x "$staging/lumeno" ]; then
  die "$package has no executable lumeno at its top"
fi
chmod 755 "$staging"

release="$prefix/versions/$version"
# The same version again: moved aside, not overwritten in place, so `current` never points into a
# half-copied folder.
if [ -e "$release" ] || [ -L "$release" ]; then
  aside=$(mktemp -d "$prefix/versions/.old-XXXXXX")
  mv "$release" "$aside/release"
fi
mv "$staging" "$release"
swap_link "versions/$version" "$prefix/current"

mkdir -p "$(dirname "$launcher")"
swap_link "$program" "$launcher"

mkdir -p "$(dirname "$entry")"
quoted=$(exec_quote "$program")
source_entry="$release/share/applications/com.quarndale.lumeno.desktop"
[ -f "$source_entry" ] || die "$package has no desktop entry"
# Started through `current`, so the entry keeps working after every update.
awk -v exec="$quoted" -v tryexec="$program" '
  /^Exec=/ { print "Exec=" exec; next }
  /^TryExec=/ { print "TryExec=" tryexec; next }
  { print }' "$source_entry" >"$entry.partial"
mv "$entry.partial" "$entry"

if [ -d "$release/share/icons/hicolor" ]; then
  mkdir -p "$icons"
  cp -r "$release/share/icons/hicolor/." "$icons/"
  touch "$icons"
fi
refresh_menus

say "installed Lumeno $version in $release"
say "start it with $launcher or from the applications menu"
case ":$PATH:" in
*":$HOME/.local/bin:"*) ;;
*) say "note: $HOME/.local/bin is not on your PATH" ;;
esac
