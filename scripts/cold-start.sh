#!/usr/bin/env bash
# Cold start side by side: the time from execve to the end of the first
# present, for pellwood on the sample content (-nosplash) and for two bare SDL
# window programs (bench/coldstart), alternating, each started RUNS times (15:
# on a loaded machine single starts vary by a factor of two and more).
# The anchor is the bare window filled through its own surface and shown with
# SDL_UpdateWindowSurface: the cheapest first frame SDL shows without a GPU,
# and the path the program takes there. The bare window drawn by SDL's
# software renderer is the second line. Without a GPU the program's first
# present is its window filled with its background colour as the window
# appears, before the content is read; the game's first frame (the program's
# next present) is shown beside it, without a goal. Prints the medians, the
# ratios and the machine's load. Without a DISPLAY it runs on its own Xvfb.
# Usage: scripts/cold-start.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-15}

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target pellwood cold_start_bare_window cold_start_bare_surface cold_start_run cold_start_first_present >/dev/null

xvfb_pid=""
runtime=""
cleanup()
{
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -noreset: a desktop's server stays as it is between programs; without it Xvfb resets
  # whenever its last client leaves, and every measured start would pay for the reset.
  Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
fi

# Without a session's runtime folder the single-instance lock would be shared
# with any other copy of the program this user runs; the measured ones get their own.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime=$(mktemp -d)
  export XDG_RUNTIME_DIR="$runtime"
fi

stop="$build/bench/coldstart/cold_start_first_present.so"
run="$build/bench/coldstart/cold_start_run"
# Windowed, as the bare window is: without a window manager (Xvfb) SDL waits
# 100 ms for one to apply full screen, which says nothing about either program.
program=("$build/app/pellwood" -data "$PWD/sample" -nosplash -windowed)
surface=("$build/bench/coldstart/cold_start_bare_surface")
rendered=("$build/bench/coldstart/cold_start_bare_window")

# One unmeasured start each, so that all find their files in the page cache.
"$run" "$stop" "${program[@]}" >/dev/null 2>&1 || true
"$run" "$stop" "${surface[@]}" >/dev/null 2>&1 || true
"$run" "$stop" "${rendered[@]}" >/dev/null 2>&1 || true

# With a GPU (a device node in /dev/dri) or a renderer chosen, the window is left to the renderer
# and the game's first frame is the program's first present.
game_frame=2
if [ -n "$(ls -A /dev/dri 2>/dev/null)" ] || [ -n "${SDL_RENDER_DRIVER:-}" ]; then
  game_frame=1
fi

mine=()
floor=()
second=()
game=()
for ((i = 0; i < runs; ++i)); do
  # The runner prints "wall cpu"; the wall time is compared here.
  mine+=("$("$run" "$stop" "${program[@]}" 2>/dev/null | cut -d' ' -f1)")
  floor+=("$("$run" "$stop" "${surface[@]}" 2>/dev/null | cut -d' ' -f1)")
  second+=("$("$run" "$stop" "${rendered[@]}" 2>/dev/null | cut -d' ' -f1)")
  game+=("$(COLD_START_FRAME=$game_frame "$run" "$stop" "${program[@]}" 2>/dev/null | cut -d' ' -f1)")
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
m=$(median "${mine[@]}")
f=$(median "${floor[@]}")
r=$(median "${second[@]}")
g=$(median "${game[@]}")
echo "pellwood first present (ms):      ${mine[*]}"
echo "bare window, own surface (ms):    ${floor[*]}"
echo "bare window, SDL renderer (ms):   ${second[*]}"
echo "pellwood, the game's first frame: ${game[*]}"
echo "medians: pellwood $m ms, bare surface window $f ms, bare renderer window $r ms"
awk -v m="$m" -v f="$f" 'BEGIN { printf "ratio to the bare surface window: %.2f (goal at most 1.3)\n", m / f }'
awk -v m="$m" -v r="$r" 'BEGIN { printf "ratio to the bare renderer window: %.2f\n", m / r }'
awk -v g="$g" -v f="$f" 'BEGIN { printf "the game'"'"'s first frame: %s ms, %.2f times the bare surface window (no goal)\n", g, g / f }'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
