#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop needs of it (desktop
# entry, AppStream metadata, volume file type, icons, manual pages, completion); then makes
# the Debian package and checks what it carries and depends on.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }
# A step that fails by itself (set -e) says which one it was.
trap 'echo "install check: line $LINENO failed: $BASH_COMMAND" >&2' ERR

id=fr.quillmoor.Orvanex
files=(bin/orvanex bin/orvanex-cli libexec/orvanex/orvanex-print
       share/applications/$id.desktop share/metainfo/$id.metainfo.xml
       share/mime/packages/$id.xml share/icons/hicolor/scalable/apps/$id.svg
       share/man/man1/orvanex-cli.1.gz share/man/man1/orvanex.1.gz
       share/bash-completion/completions/orvanex-cli share/doc/orvanex/help)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do files+=(share/icons/hicolor/${s}x$s/apps/$id.png); done

# ---- Installed under a prefix --------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "${files[@]}"; do [[ -e $prefix/$f ]] || fail "missing after install: $f"; done
[[ -x $prefix/bin/orvanex ]] || fail "orvanex is not executable"
for s in "${sizes[@]}"; do
  # A PNG's width and height are the big-endian words at 16 and 20.
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
                  "$prefix/share/icons/hicolor/${s}x$s/apps/$id.png")
  [[ $w == "$s" && $h == "$s" ]] || fail "the ${s}px icon is ${w}x$h"
done
desktop=$prefix/share/applications/$id.desktop
grep -qx 'Exec=orvanex %f' "$desktop" || fail "Exec"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
grep -qx 'MimeType=application/x-orvanex-volume;' "$desktop" || fail "MimeType"
desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log"; fail "appstreamcli validate"; }
version=$("$prefix/bin/orvanex-cli" --version | awk '{print $2}')
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata's release is not $version"

# The volume type: the magic of a volume file, known to a database made from the package's
# file alone.
mkdir -p "$work/mime/packages"
cp "$prefix/share/mime/packages/$id.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1
grep -q 'application/x-orvanex-volume' "$work/mime/magic" || fail "no magic for volumes"
grep -aq 'OX40' "$work/mime/magic" || fail "the volume magic is not OX40"

# The manual page holds every command the program's help lists, and reads without warnings.
page=$(zcat "$prefix/share/man/man1/orvanex-cli.1.gz")
commands=$("$prefix/bin/orvanex-cli" --help | awk '/^(Subcommands|SUBCOMMANDS):/ {i=1; next} i && /^  [^ ]/ {print $1}')
[[ -n $commands ]] || fail "orvanex-cli --help lists no commands"
for c in $commands; do
  grep -qx ".SS $c" <<<"$page" || fail "the manual page has no section for $c"
done
if command -v groff >/dev/null; then
  for p in orvanex-cli orvanex; do
    warnings=$(zcat "$prefix/share/man/man1/$p.1.gz" | groff -man -Tutf8 -ww -z 2>&1 || true)
    [[ -z $warnings ]] || fail "$p.1: $warnings"
  done
fi

# Completion: commands, nested commands, options, and volume names with a space in them.
catalog=$work/catalog
mkdir -p "$catalog" "$work/vol/Mes photos" "$work/home"
echo x >"$work/vol/Mes photos/a.txt"
export ORVANEX_HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export ASAN_OPTIONS=detect_leaks=0
"$prefix/bin/orvanex-cli" --catalog "$catalog" scan "$work/vol/Mes photos" >/dev/null
# The command line starts without Qt's libraries, and its print command finds the program
# that prints where the package put it.
# (Under pipefail, `grep -q` must not read a pipe: it leaves at the first match, and the
# writer's SIGPIPE then fails the whole pipeline. Outputs are taken whole first.)
needed=$(readelf -d "$prefix/bin/orvanex-cli")
grep -q 'NEEDED.*libQt' <<<"$needed" && fail "orvanex-cli loads Qt"
"$prefix/bin/orvanex-cli" --catalog "$catalog" print --all --pdf "$work/all.pdf" >/dev/null ||
  fail "orvanex-cli print from the installed programs"
[[ $(head -c 5 "$work/all.pdf") == %PDF- ]] || fail "orvanex-cli print wrote no PDF"
complete_line() {  # the completions bash offers for the words given, the last one being typed
  PATH=$prefix/bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _orvanex_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/orvanex-cli" "$@"
}
offers() {  # offers WORD COMPLETION...: whether bash completes the words given with WORD
  local want=$1 got
  shift
  got=$(complete_line "$@")
  grep -qxF -- "$want" <<<"$got" || fail "no completion of $want for '$*': [$got]"
}
offers bookmarks orvanex-cli bookm
offers group orvanex-cli bookmark gr
offers --json orvanex-cli volumes --js
offers 'Mes\ photos' orvanex-cli --catalog "$catalog" ls Mes

# ---- The Debian package ----------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" \
      -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/package/orvanex_"$version"_*.deb 2>/dev/null | head -1)
[[ -n $deb ]] || fail "no orvanex_${version}_ARCH.deb: $(ls "$work/package")"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in "${files[@]}"; do
  grep -q "^\./usr/$f/\?$" <<<"$listing" || fail "the package lacks /usr/$f"
done
info=$(dpkg-deb -I "$deb")
grep -q '^ Package: orvanex$' <<<"$info" || fail "package name"
grep -q "^ Version: $version$" <<<"$info" || fail "version"
grep -q '^ Section: utils$' <<<"$info" || fail "section"
grep -q '^ Maintainer: .*@' <<<"$info" || fail "maintainer"
depends=$(grep '^ Depends:' <<<"$info") || fail "no Depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done
echo "installed, packaged and checked: $(basename "$deb")"
