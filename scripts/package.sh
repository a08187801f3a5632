#!/usr/bin/env bash
# Builds the program in Release with the update key, stages the release folder exactly as the
# updater installs it (the executable `lumeno` at its top), packs it as
# lumeno-<version>-linux-x86_64.tar.gz, signs it with minisign and writes the release document
# (latest.json) that the updater reads.
#
#   scripts/package.sh --key SECRET_KEY [--public-key PUBLIC_KEY] [options] [-- CMAKE_OPTIONS...]
#
#   --key FILE          minisign secret key (or $LUMENO_SIGNING_KEY); never kept in the repository
#   --public-key FILE   its public key (or $LUMENO_SIGNING_PUBKEY; default: the .pub beside the key)
#   --build-dir DIR     package this existing build instead of building Release (tests)
#   --out DIR           where the outputs go (default: build/package)
#   --base-url URL      where the archive will be published (default: the update endpoint's site
#                       followed by /releases/<version>)
#   --notes TEXT        release notes (default: "Lumeno <version>"); --notes-file FILE reads them
#   -- CMAKE_OPTIONS    passed to the Release configure, e.g. -DLUMENO_UPDATE_ENDPOINT=https://…
set -euo pipefail
source "$(dirname "$0")/lib.sh"

die() {
  say "error: $*" >&2
  exit 1
}
# Options that take a value: the value must be there.
need() { [ "$2" -ge 2 ] || die "$1 needs a value"; }

key=${LUMENO_SIGNING_KEY:-}
pubkey=${LUMENO_SIGNING_PUBKEY:-}
build_dir=
out="$top/build/package"
base_url=
notes=
notes_file=
cmake_options=()
while [ $# -gt 0 ]; do
  case $1 in
  --key) need "$1" $# && key=$2 && shift 2 ;;
  --public-key) need "$1" $# && pubkey=$2 && shift 2 ;;
  --build-dir) need "$1" $# && build_dir=$2 && shift 2 ;;
  --out) need "$1" $# && out=$2 && shift 2 ;;
  --base-url) need "$1" $# && base_url=${2%/} && shift 2 ;;
  --notes) need "$1" $# && notes=$2 && shift 2 ;;
  --notes-file) need "$1" $# && notes_file=$2 && shift 2 ;;
  --) shift && cmake_options=("$@") && break ;;
  -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" && exit 0 ;;
  *) die "unknown argument $1 (see --help)" ;;
  esac
done

command -v minisign >/dev/null || die "minisign is not installed (apt-get install minisign)"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
[ -n "$key" ] || die "no signing key: pass --key FILE or set LUMENO_SIGNING_KEY"
[ -r "$key" ] || die "cannot read the signing key $key"
if [ -z "$pubkey" ]; then
  case $key in
  *.key | *.sec) pubkey="${key%.*}.pub" ;;
  esac
fi
if [ -z "$pubkey" ] || [ ! -r "$pubkey" ]; then
  die "no readable public key: pass --public-key FILE or set LUMENO_SIGNING_PUBKEY"
fi
# The form the build option stores: base64 of the whole two-line public key file.
pubkey_b64=$(base64 -w0 "$pubkey")
if [ -n "$notes_file" ]; then
  notes=$(cat "$notes_file")
fi

if [ -z "$build_dir" ]; then
  for option in "${cmake_options[@]}"; do
    case $option in
    -DLUMENO_UPDATE_PUBKEY=* | -DLUMENO_UPDATE_PUBKEY:*=*) die "the update key comes from --public-key" ;;
    -DCMAKE_BUILD_TYPE=* | -DLUMENO_AUTOMATION=* | -DLUMENO_DEV_SERVER=*) die "$option is not for a release" ;;
    esac
  done
  "$top/scripts/setup.sh"
  build_web
  say "building the program in Release"
  BUILD_TARGETS=lumeno cmake_build release -DCMAKE_BUILD_TYPE=Release \
    "-DLUMENO_UPDATE_PUBKEY=$pubkey_b64" "${cmake_options[@]}"
  build_dir="$top/build/release"
else
  [ ${#cmake_options[@]} -eq 0 ] || die "CMake options only apply when package.sh builds"
  build_dir=$(cd "$build_dir" && pwd)
fi

cache="$build_dir/CMakeCache.txt"
[ -f "$cache" ] || die "$build_dir is not a CMake build folder"
[ -x "$build_dir/lumeno" ] || die "$build_dir has no built lumeno"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
version=$(cached CMAKE_PROJECT_VERSION)
[ -n "$version" ] || die "no project version in $cache"
build_type=$(cached CMAKE_BUILD_TYPE)
automation=$(cached LUMENO_AUTOMATION)
build_key=$(cached LUMENO_UPDATE_PUBKEY)
endpoint=$(cached LUMENO_UPDATE_ENDPOINT)

release_build=1
if [ "$build_type" != Release ] || [ "$automation" = ON ]; then
  release_build=0
  kind=${build_type:-default}
  if [ "$automation" = ON ]; then kind="$kind automation"; fi
  say "warning: packaging a $kind build: for tests, not for users"
fi
# Programs already out there trust the key they were built with: signing with another one would
# make this release impossible to install as an update.
if [ -n "$build_key" ] && [ "$build_key" != "$pubkey_b64" ]; then
  die "$build_dir was built with another update key than $pubkey"
fi
[ -n "$build_key" ] || say "warning: this build has no update key, so the installed program refuses every update"

case $endpoint in
*.invalid/*) say "warning: the build's update endpoint $endpoint is a placeholder (set -DLUMENO_UPDATE_ENDPOINT)" ;;
esac
if [ -z "$base_url" ]; then
  site=${endpoint%/latest/latest.json}
  [ "$site" != "$endpoint" ] || site=${endpoint%/*}
  base_url="$site/releases/$version"
fi
name="lumeno-$version-linux-x86_64"
archive_url="$base_url/$name.tar.gz"
# Release builds download over https only; a document pointing elsewhere could never be used.
if [ "$release_build" = 1 ] && [ "${archive_url#https://}" = "$archive_url" ]; then
  die "the archive URL $archive_url is not https, which a release build refuses to download"
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/$name"
archive="$out/$name.tar.gz"
rm -rf "$stage" "$archive" "$archive.minisig"
say "staging $stage"
install -D -m 755 "$build_dir/lumeno" "$stage/lumeno"
# The desktop entry names the program by its launcher; install.sh writes the installed path in.
install -d "$stage/share/applications"
cat >"$stage/share/applications/com.quarndale.lumeno.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Lumeno
GenericName=Photo sync
Comment=Tray-first photo sync agent
Exec=lumeno
TryExec=lumeno
Icon=com.quarndale.lumeno
Terminal=false
Categories=Graphics;Photography;Network;
StartupNotify=true
EOF
icons="$build_dir/icons/icons"
for size in 32 64 128; do
  install -D -m 644 "$icons/${size}x$size.png" "$stage/share/icons/hicolor/${size}x$size/apps/com.quarndale.lumeno.png"
done
install -D -m 644 "$icons/128x128@2x.png" "$stage/share/icons/hicolor/256x256/apps/com.quarndale.lumeno.png"
install -D -m 644 "$top/assets/icon.svg" "$stage/share/icons/hicolor/scalable/apps/com.quarndale.lumeno.svg"

say "packing $archive"
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - lumeno share |
  gzip -n >"$archive.partial"
mv "$archive.partial" "$archive"

say "signing with $key"
pub_date=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
minisign -S -s "$key" -m "$archive" -t "$name.tar.gz $pub_date" >/dev/null
# Checked against the key the programs will use, so a wrong key never leaves this script.
minisign -V -q -p "$pubkey" -m "$archive" >/dev/null || die "the signature does not verify with $pubkey"

"$python" - "$out/latest.json" "$version" "${notes:-Lumeno $version}" "$pub_date" "$archive_url" \
  "$(base64 -w0 "$archive.minisig")" <<'EOF'
import json, sys
path, version, notes, pub_date, url, signature = sys.argv[1:]
entry = {"url": url, "signature": signature}
# Both keys the updater tries: the package kind first, then the plain platform.
doc = {"version": version, "notes": notes, "pub_date": pub_date,
       "platforms": {"linux-x86_64-tar": entry, "linux-x86_64": entry}}
with open(path + ".partial", "w") as f:
    json.dump(doc, f, indent=2)
    f.write("\n")
EOF
mv "$out/latest.json.partial" "$out/latest.json"

say "done:"
printf '  %s\n' "$archive" "$archive.minisig" "$out/latest.json (publish as the update endpoint)" \
  "archive URL: $archive_url" "build option: -DLUMENO_UPDATE_PUBKEY=$pubkey_b64"
