#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what the tree's .clang-format makes of it
# (clang-format 14, the version the tree is formatted with).
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format 14 is not installed (scripts/install-deps.sh ci)" >&2
  exit 1
fi
if ! "$format" --version | grep -q "version 14\."; then
  echo "check-format: $("$format" --version) is not clang-format 14" >&2
  exit 1
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
echo "check-format: $(git ls-files '*.cpp' '*.h' | wc -l) files checked"
