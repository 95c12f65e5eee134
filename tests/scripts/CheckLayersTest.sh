#!/usr/bin/env bash
# scripts/check-layers.sh against the tree and against what breaks it: a copy of the sources, given
# one bad include at a time, and a build folder of small made-up libraries, one of which needs a
# symbol of a layer above it. Arguments: the source folder, and optionally the build folder whose
# libraries are checked too, then the C compiler and the archiver for the made-up libraries.
set -uo pipefail
source_dir=$1
build_dir=${2-}
cc=${3:-cc}
ar=${4:-ar}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- includes ---------------------------------------------------------------------------------
tree="$work/tree"
mkdir -p "$tree/scripts"
cp "$source_dir/scripts/check-layers.sh" "$tree/scripts/"
for folder in platform engine game app linkwell; do
  cp -r "$source_dir/$folder" "$tree/"
done

if ! "$tree/scripts/check-layers.sh" 2>"$work/err"; then
  fail "the copied tree does not pass: $(cat "$work/err")"
fi

# Each case: the file the include is added to, the include line, and whether the check must pass.
cases=(
  'engine/core/LayerProbe.cpp|#include "linkwell/Linkwell.h"|fail'
  'linkwell/http/LayerProbe.cpp|#include "engine/core/text/TextConversion.h"|fail'
  'engine/core/LayerProbe.cpp|#include <engine/scene/ui/UserInterface.h>|fail'
  'engine/core/text/LayerProbe.cpp|#include "../../scene/ui/UserInterface.h"|fail'
  'engine/scene/LayerProbe.h|  #  include   "game/GameProbe.h"|fail'
  'platform/LayerProbe.cpp|#include <app/Probe.h>|fail'
  'game/ui/LayerProbe.cpp|#include "linkwell/Linkwell.h"|fail'
  'game/social/LayerProbe.cpp|#include "linkwell/http/HttpClient.h"|fail'
  'engine/extra/LayerProbe.cpp|#include <vector>|fail'
  'game/social/LayerProbe.cpp|#include "linkwell/Linkwell.h"|pass'
  'linkwell/http/LayerProbe.cpp|#include "linkwell/boundary/FBString.h"|pass'
  'engine/scene/LayerProbe.cpp|#include <engine/core/text/TextConversion.h>|pass'
  'engine/core/LayerProbe.cpp|#include <curl/curl.h>|pass'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  mkdir -p "$(dirname "$tree/$file")"
  printf '// A probe of the layer check.\n%s\n' "$line" >"$tree/$file"
  "$tree/scripts/check-layers.sh" 2>"$work/err"
  status=$?
  if [ "$expected" = pass ] && [ "$status" -ne 0 ]; then
    fail "$file with '$line' should pass: $(cat "$work/err")"
  elif [ "$expected" = fail ]; then
    if [ "$status" -ne 1 ]; then
      fail "$file with '$line' should fail (exit $status)"
    elif ! grep -q "^$file" "$work/err"; then
      fail "$file with '$line' failed without naming the file: $(cat "$work/err")"
    fi
  fi
  rm -f "$tree/$file"
  rmdir "$(dirname "$tree/$file")" 2>/dev/null || true
done

# --- libraries --------------------------------------------------------------------------------
# A library of folder $1, named $2, made of one C file: the text $3.
library() {
  mkdir -p "$work/build/$1" "$work/objects"
  printf '%s\n' "$3" >"$work/objects/$2.c"
  "$cc" -c -o "$work/objects/$2.o" "$work/objects/$2.c" && "$ar" rc "$work/build/$1/lib$2.a" "$work/objects/$2.o"
}
# Checks the made-up build folder; $1 is pass or fail, $2 what the listing must name on a failure.
check_build() {
  "$tree/scripts/check-layers.sh" --libraries "$work/build" 2>"$work/err"
  status=$?
  if [ "$1" = pass ] && [ "$status" -ne 0 ]; then
    fail "the libraries should pass: $(cat "$work/err")"
  elif [ "$1" = fail ] && { [ "$status" -ne 1 ] || ! grep -q "$2" "$work/err"; }; then
    fail "the libraries should fail naming '$2' (exit $status): $(cat "$work/err")"
  fi
}

library platform platform 'int platform_fn(void) { return 1; }'
library engine/core engine_core 'int platform_fn(void); int core_fn(void) { return platform_fn(); }'
library game game 'int core_fn(void); int link_fn(void); int game_fn(void) { return core_fn() + link_fn(); }'
library linkwell linkwell_core '#include <stdlib.h>
int link_fn(void) { return abs(-2); }'
library tests/relay relay 'int game_fn(void); int relay_fn(void) { return game_fn(); }'
# Downward references, an island reached from the folder that holds its includer, a symbol of the
# system and a library outside the layers: all well.
check_build pass

# A lower layer that needs what only a higher one defines.
library engine/core engine_core 'int game_fn(void); int core_fn(void) { return game_fn(); }'
check_build fail 'libengine_core.a (engine/core/) needs game_fn'
# The same symbol defined below as well (an inline function emitted in both) is well.
library platform platform 'int platform_fn(void) { return 1; } int game_fn(void) { return 2; }'
check_build pass
library platform platform 'int platform_fn(void) { return 1; }'
library engine/core engine_core 'int platform_fn(void); int core_fn(void) { return platform_fn(); }'
check_build pass
# The island reaching out, and a layer reaching into the island.
library linkwell linkwell_core 'int core_fn(void); int link_fn(void) { return core_fn(); }'
check_build fail 'liblinkwell_core.a (linkwell/) needs core_fn'
library linkwell linkwell_core 'int link_fn(void) { return 2; }'
library engine/scene engine_scene 'int link_fn(void); int scene_fn(void) { return link_fn(); }'
check_build fail 'libengine_scene.a (engine/scene/) needs link_fn'

# --- the tree itself --------------------------------------------------------------------------
if ! "$source_dir/scripts/check-layers.sh" 2>"$work/err"; then
  fail "the tree's includes: $(cat "$work/err")"
fi
if [ -n "$build_dir" ] && ! "$source_dir/scripts/check-layers.sh" --libraries "$build_dir" 2>"$work/err"; then
  fail "the tree's libraries: $(cat "$work/err")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "check-layers: every case as expected"
