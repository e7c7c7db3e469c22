#!/usr/bin/env bash
# Each folder of src/ includes only its own headers and those of the folders below it, so
# that the core can be taken apart and tested layer by layer. The layers, lowest first;
# folders on one line are siblings and do not include each other.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
declare -A level=(
  [resources]=0 [catalog]=0
  [organisation]=1
  [scanner]=2
  [pictures]=3
  [search]=4
  [browser]=5 [catalog_editor]=5 [picture_windows]=5 [output]=5
  [platform]=6
  [app]=7
  [ui]=8 [cli]=8
)
layer_of() {  # the layer of a path below src/: every ui/ folder sits on top
  local rel=${1#"$src"/}
  [[ $rel == */ui/* ]] && { echo ui; return; }
  echo "${rel%%/*}"
}
bad=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [[ -n ${level[$from]+x} ]] || { echo "$file: folder '$from' has no layer"; bad=1; continue; }
  while IFS= read -r inc; do
    to=$(layer_of "$src/$inc")
    [[ -n ${level[$to]+x} ]] || continue
    if [[ $to != "$from" ]] && (( level[$to] >= level[$from] )); then
      echo "$file includes $inc: '$to' is not below '$from'"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp')
exit $bad
