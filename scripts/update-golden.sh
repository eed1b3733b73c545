#!/usr/bin/env bash
# Writes every golden screen of tests/golden/ anew from the current build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target vgacell_tests
VGACELL_UPDATE_GOLDEN=1 build/vgacell_tests --gtest_filter='GoldenScreens.*'
git status --short tests/golden
