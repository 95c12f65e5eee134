#!/usr/bin/env bash
# Fails when a C or C++ source of the project differs from what clang-format
# (Debian's, with the root .clang-format) makes of it, and lists those files.
# With --fix it formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

folders=(app bench engine fuzz game linkwell platform scripts tests)
mapfile -d '' files < <(find "${folders[@]}" -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' \) -print0 | sort -z)

if [ "$fix" -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -P "$(nproc)" -n 32 clang-format -i
  exit 0
fi

# --dry-run prints a warning for each line that would change; only the file names are kept.
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -r -P "$(nproc)" -n 32 clang-format --dry-run 2>&1 \
  | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  printf '%s\n' "$bad" >&2
  echo "check-format: the files above are not formatted as .clang-format says (scripts/check-format.sh --fix)" >&2
  exit 1
fi
