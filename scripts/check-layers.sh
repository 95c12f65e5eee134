#!/usr/bin/env bash
# Fails when a file of a library folder includes a header of a layer above it.
# The layers, lowest first; each may include only itself and the layers before
# it. Every offending line is listed as file:line: text.
set -euo pipefail
cd "$(dirname "$0")/.."

layers="platform engine/core engine/graphics engine/media engine/scene engine/runtime game app"

files=()
for folder in $layers; do
  [ -d "$folder" ] && while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0)
done
[ "${#files[@]}" -gt 0 ] || exit 0

awk -v layers="$layers" '
  BEGIN { count = split(layers, order, " ") }
  # The layer of a path, 0 for none (system headers, linkwell, tests).
  function layer_of(path,    i) {
    for (i = count; i >= 1; --i)
      if (index(path, order[i] "/") == 1)
        return i
    return 0
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", header)
    sub(/".*/, "", header)
    if (layer_of(header) > layer_of(FILENAME)) {
      print FILENAME ":" FNR ": " $0 > "/dev/stderr"
      bad = 1
    }
  }
  END {
    if (bad) {
      print "check-layers: the lines above include a header of a higher layer (order: " layers ")" > "/dev/stderr"
      exit 1
    }
  }
' "${files[@]}"

# game/'s inside order, lowest first: the services, the areas (each a peer of the others: they
# never include one another), then the spine that holds them together. Folders joined by "|" share
# a rank. A game file may include its own folder and folders of a lower rank only.
game_layers="game/media game/core game/ui game/hiddenobject|game/minigames|game/social game/spine"
game_files=()
while IFS= read -r -d '' f; do game_files+=("$f"); done \
  < <(find game -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
[ "${#game_files[@]}" -gt 0 ] || exit 0
awk -v layers="$game_layers" '
  BEGIN {
    ranks = split(layers, rank_list, " ")
    for (r = 1; r <= ranks; ++r) {
      n = split(rank_list[r], members, "|")
      for (m = 1; m <= n; ++m)
        rank[members[m]] = r
    }
  }
  # The game folder of a path ("game/ui"), empty outside game/.
  function folder_of(path,    parts) {
    if (index(path, "game/") != 1 || split(path, parts, "/") < 3)
      return ""
    return parts[1] "/" parts[2]
  }
  /^[ \t]*#[ \t]*include[ \t]*["<]game\// {
    header = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", header)
    sub(/[">].*/, "", header)
    from = folder_of(FILENAME)
    to = folder_of(header)
    if (from == to)
      next
    if (!(from in rank) || !(to in rank) || rank[to] >= rank[from]) {
      print FILENAME ":" FNR ": " $0 > "/dev/stderr"
      bad = 1
    }
  }
  END {
    if (bad) {
      print "check-layers: the lines above break the order inside game/ (lowest first: " layers ")" \
        > "/dev/stderr"
      exit 1
    }
  }
' "${game_files[@]}"
