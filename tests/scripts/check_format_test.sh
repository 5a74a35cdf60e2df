#!/usr/bin/env bash
# The format check must fail on a misformatted file and pass once it is formatted,
# so that a check that passes everything cannot go unnoticed.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/engine/core" "$work/tests" "$work/bench"
cp "$source_dir/.clang-format" "$work/"
printf 'int twice(int x) { return 2 * x; }\n' >"$work/engine/core/good.cpp"
(cd "$work" && clang-format -i engine/core/good.cpp)
printf 'int  thrice( int x ){return 3*x;}\n' >"$work/tests/bad.h"

if out=$(bash "$source_dir/scripts/check-format" "$work" 2>&1); then
  echo "FAIL: the check passed a misformatted file:"; echo "$out"; exit 1
fi
if ! grep -q 'tests/bad.h' <<<"$out" || grep -q 'good.cpp' <<<"$out"; then
  echo "FAIL: the check must name exactly the misformatted file:"; echo "$out"; exit 1
fi

clang-format -i "$work/tests/bad.h"
if ! out=$(bash "$source_dir/scripts/check-format" "$work" 2>&1); then
  echo "FAIL: the check failed a formatted tree:"; echo "$out"; exit 1
fi
echo "ok"
