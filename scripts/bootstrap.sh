#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Orvanex need.
# Idempotent: asks dpkg first and says nothing when everything is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config ccache g++ qt6-base-dev qt6-svg-dev libgl-dev
  zlib1g-dev libminizip-dev libjpeg-dev libpng-dev libtiff-dev
  libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  # running: the desktop's file-type icons when no desktop session names a theme, and
  # Qt's own dialogs and buttons in French
  adwaita-icon-theme qt6-translations-l10n
  # tests: fixtures made by independent tools, offscreen and X11 runs
  netpbm imagemagick zip unzip python3 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  poppler-utils xvfb xauth fonts-dejavu-core desktop-file-utils
  # benchmarks: the tools a user would otherwise use
  hyperfine plocate libvips-tools attr
  # the Debian package and its checks: library dependencies, AppStream, the MIME database
  dpkg-dev appstream shared-mime-info
)
# `bootstrap.sh --fuzz` adds what the libFuzzer build (preset "fuzz") needs.
[[ ${1:-} == --fuzz ]] && packages+=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "bootstrap: installing ${missing[*]}" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
{ "${sudo[@]}" apt-get update -qq &&
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 ||
  { cat "$log" >&2; echo "bootstrap: installing packages failed" >&2; exit 1; }
