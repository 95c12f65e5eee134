#!/usr/bin/env bash
# Checks that no part of the tree reaches past its layer, in two ways:
#   scripts/check-layers.sh                   the sources' includes, "..." and <...> alike
#   scripts/check-layers.sh --libraries DIR   the static libraries of a build folder: none needs a
#                                             symbol that only a library it may not reach defines
# Every offense is listed (file:line: text, or library: symbol), with the rule it breaks; the exit
# code is 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The orders, each lowest layer first. "<" separates the layers; folders of one layer, separated by
# blanks, stand side by side and reach none of each other. A folder reaches itself and the folders
# of the layers before it, in every order that names it; a path belongs to the longest folder of an
# order that holds it. An order that names only some of a folder's subfolders says nothing about
# the others.
orders=(
  "platform < engine/core < engine/graphics < engine/media < engine/scene < engine/runtime < game < app"
)
# The islands: a folder that reaches no other folder of the project, then the one header of it that
# others may include, then the only folders that may include it (and link its libraries).
islands=(
  "linkwell linkwell/Linkwell.h game/social"
)

usage() {
  echo "usage: scripts/check-layers.sh [--libraries BUILD_FOLDER]" >&2
  exit 2
}

# The rules as awk reads them: "order<TAB>layers" and "island<TAB>folder public includers...".
rules() {
  local line
  for line in "${orders[@]}"; do printf 'order\t%s\n' "$line"; done
  for line in "${islands[@]}"; do printf 'island\t%s\n' "$line"; done
}

# Shared by both checks: reaches(from, to, linking) answers "" when a path of the folder `from` may
# reach the path `to`, else the rule it breaks. With linking set both are library folders, and a
# library reaches an island when a folder inside it may include the island's header.
read -r -d '' common_awk <<'AWK' || true
function under(path, folder) {
  return path == folder || index(path, folder "/") == 1
}
function load_rules(text,    lines, count, i, kind, body, parts, n, j, layers, nl, k, folders, nf, f) {
  count = split(text, lines, "\n")
  for (i = 1; i <= count; ++i) {
    if (lines[i] == "")
      continue
    kind = substr(lines[i], 1, index(lines[i], "\t") - 1)
    body = substr(lines[i], index(lines[i], "\t") + 1)
    if (kind == "order") {
      ++orders
      nl = split(body, layers, /[ \t]*<[ \t]*/)
      for (k = 1; k <= nl; ++k) {
        nf = split(layers[k], folders, /[ \t]+/)
        for (f = 1; f <= nf; ++f) {
          if (folders[f] == "")
            continue
          ++order_size[orders]
          order_folder[orders, order_size[orders]] = folders[f]
          order_layer[orders, order_size[orders]] = k
          top[substr(folders[f], 1, index(folders[f] "/", "/") - 1)] = 1
        }
      }
      order_text[orders] = body
    } else if (kind == "island") {
      ++islands
      n = split(body, parts, /[ \t]+/)
      island_folder[islands] = parts[1]
      island_public[islands] = parts[2]
      island_includers[islands] = ""
      island_size[islands] = 0
      for (j = 3; j <= n; ++j) {
        island_includer[islands, ++island_size[islands]] = parts[j]
        island_includers[islands] = island_includers[islands] (j > 3 ? ", " : "") parts[j] "/"
      }
      top[substr(parts[1], 1, index(parts[1] "/", "/") - 1)] = 1
    }
  }
}
# Whether a path lies in one of the project's folders (and not in a system or library header).
function in_project(path) {
  return substr(path, 1, index(path, "/") - 1) in top
}
# The index within order o of the longest folder that holds the path; 0 for none.
function place(o, path,    i, best, length_best) {
  best = 0
  length_best = 0
  for (i = 1; i <= order_size[o]; ++i)
    if (under(path, order_folder[o, i]) && length(order_folder[o, i]) > length_best) {
      best = i
      length_best = length(order_folder[o, i])
    }
  return best
}
function placed(path,    o, i) {
  for (o = 1; o <= orders; ++o)
    if (place(o, path))
      return 1
  for (i = 1; i <= islands; ++i)
    if (under(path, island_folder[i]))
      return 1
  return 0
}
function reaches(from, to, linking,    i, j, inside_from, inside_to, allowed, o, a, b) {
  for (i = 1; i <= islands; ++i) {
    inside_from = under(from, island_folder[i])
    inside_to = under(to, island_folder[i])
    if (inside_from && !inside_to)
      return island_folder[i] "/ reaches nothing of the project outside itself"
    if (!inside_from && inside_to) {
      allowed = 0
      for (j = 1; j <= island_size[i]; ++j)
        if (under(from, island_includer[i, j]) || (linking && under(island_includer[i, j], from)))
          allowed = 1
      if (!allowed)
        return island_folder[i] "/ is reached only from " island_includers[i]
      if (!linking && to != island_public[i])
        return "of " island_folder[i] "/ only " island_public[i] " is for others"
    }
  }
  for (o = 1; o <= orders; ++o) {
    a = place(o, from)
    b = place(o, to)
    if (a == 0 || b == 0 || order_folder[o, a] == order_folder[o, b])
      continue
    if (order_layer[o, b] > order_layer[o, a])
      return order_folder[o, b] "/ is above " order_folder[o, a] "/ (" order_text[o] ")"
    if (order_layer[o, b] == order_layer[o, a])
      return order_folder[o, b] "/ stands beside " order_folder[o, a] "/ (" order_text[o] ")"
  }
  return ""
}
# The path with "." and ".." taken out.
function normal(path,    parts, n, i, out, kept, k) {
  n = split(path, parts, "/")
  kept = 0
  for (i = 1; i <= n; ++i) {
    if (parts[i] == "" || parts[i] == ".")
      continue
    if (parts[i] == ".." && kept > 0)
      --kept
    else
      out[++kept] = parts[i]
  }
  path = ""
  for (k = 1; k <= kept; ++k)
    path = path (k > 1 ? "/" : "") out[k]
  return path
}
AWK

check_includes() {
  local tops folder files=()
  tops=$(rules | awk -F'\t' '{ n = split($2, w, /[ \t<]+/); for (i = 1; i <= n; ++i) if (w[i] != "") { sub(/\/.*/, "", w[i]); print w[i] } }' | sort -u)
  for folder in $tops; do
    [ -d "$folder" ] && while IFS= read -r -d '' f; do files+=("$f"); done \
      < <(find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inl' \) -print0)
  done
  [ "${#files[@]}" -gt 0 ] || return 0
  awk -v rules="$(rules)" "$common_awk"'
    BEGIN { load_rules(rules) }
    FNR == 1 && !placed(FILENAME) {
      print FILENAME ": belongs to no layer: name its folder in scripts/check-layers.sh" > "/dev/stderr"
      bad = 1
    }
    /^[ \t]*#[ \t]*include[ \t]*["<]/ {
      header = $0
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", header)
      quoted = substr(header, 1, 1) == "\""
      header = substr(header, 2)
      sub(/[">].*/, "", header)
      # "./" and "../" are taken from the including file, as the compiler does.
      if (quoted && header ~ /^\.\.?\//) {
        folder = FILENAME
        sub(/\/[^\/]*$/, "", folder)
        header = normal(folder "/" header)
      }
      if (!in_project(header))
        next
      reason = reaches(FILENAME, header, 0)
      if (reason != "") {
        print FILENAME ":" FNR ": " $0 "   [" reason "]" > "/dev/stderr"
        bad = 1
      }
    }
    END {
      if (bad) {
        print "check-layers: the includes above reach past their layer" > "/dev/stderr"
        exit 1
      }
    }
  ' "${files[@]}"
}

# The libraries built in a folder that lie in a layer's or an island's folder, each with the
# symbols it defines and needs (nm's portable output), then the same check as for the includes,
# symbol by symbol: a needed symbol that the library itself and every library it may reach lack,
# but some other library defines.
check_libraries() {
  local build=$1 list library folder
  [ -d "$build" ] || { echo "check-layers: no build folder $build" >&2; exit 2; }
  list=$(mktemp)
  trap 'rm -f "$list"' RETURN
  while IFS= read -r -d '' library; do
    folder=${library#"$build"/}
    folder=${folder%/*}
    # Each line: folder, library, symbol, type.
    nm -g -P "$library" 2>/dev/null | awk -v folder="$folder" -v library="${library##*/}" \
      'NF >= 2 && $1 !~ /:$/ { print folder "\t" library "\t" $1 "\t" $2 }' >>"$list"
  done < <(find "$build" -name '*.a' -not -path '*/_deps/*' -print0 | sort -z)
  local output status=0
  output=$(awk -F'\t' -v rules="$(rules)" "$common_awk"'
    BEGIN { load_rules(rules) }
    !placed($1) { next }
    {
      where[$2] = $1
      if ($4 == "U" || $4 == "w" || $4 == "v")
        needs[$2, $3] = 1
      else {
        defines[$2, $3] = 1
        definers[$3] = definers[$3] " " $2
      }
    }
    END {
      for (key in needs) {
        split(key, pair, SUBSEP)
        library = pair[1]
        symbol = pair[2]
        if ((library, symbol) in defines || !(symbol in definers))
          continue
        n = split(definers[symbol], others, " ")
        reason = ""
        for (i = 1; i <= n; ++i) {
          why = reaches(where[library], where[others[i]], 1)
          if (why == "") {
            reason = ""
            break
          }
          if (reason == "")
            reason = others[i] ": " why
        }
        if (reason != "") {
          print library " (" where[library] "/) needs " symbol ", defined only where it may not reach: " reason
          bad = 1
        }
      }
      exit bad
    }
  ' "$list") || status=$?
  if [ -n "$output" ]; then
    if command -v c++filt >/dev/null 2>&1; then output=$(printf '%s\n' "$output" | c++filt); fi
    printf '%s\n' "$output" | sort >&2
  fi
  if [ "$status" -ne 0 ]; then
    echo "check-layers: the libraries above need symbols from past their layer" >&2
    exit 1
  fi
}

case "${1-}" in
  "") check_includes ;;
  --libraries) [ $# -eq 2 ] || usage; check_libraries "$2" ;;
  *) usage ;;
esac
