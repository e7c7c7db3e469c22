#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the desktop finds the program.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/orvanex bin/orvanex-cli share/applications/orvanex.desktop \
         share/icons/hicolor/scalable/apps/orvanex.svg; do
  [[ -e $prefix/$f ]] || { echo "missing after install: $f"; exit 1; }
done
[[ -x $prefix/bin/orvanex ]]
grep -qx 'Exec=orvanex' "$prefix/share/applications/orvanex.desktop"
grep -qx 'Icon=orvanex' "$prefix/share/applications/orvanex.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/orvanex.desktop"
fi
echo "installed and checked under $prefix"
