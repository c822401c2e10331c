#!/usr/bin/env bash
# man_recipe_test.sh PAGE.gz BUILD_DIR FILTER
# The page's recipe for many files, as the page renders it, run on names
# with a quote, double quotes and spaces: each file filtered into filtered/
# under its own name as a run on it alone writes it, and xargs ends with 0.
set -u
page=$1 build=$2 filter=$3
program=$(basename "$page" .1.gz)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $page: $*"; exit 1; }

recipe=$(MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null |
  sed -n '/^ *mkdir -p filtered$/,/ xargs /p' | sed 's/^ *//')
[ -n "$recipe" ] || fail "no mkdir ... find ... xargs recipe in EXAMPLES"
name_of_filter=$(grep -o '[^ ]*\.txt' <<<"$recipe" | head -1)
[ -n "$name_of_filter" ] || fail "the recipe names no coefficient file"

cd "$work" || exit 1
cp "$filter" "$name_of_filter"
names=("it's here.wav" "plain.wav" "a \"quoted\" one.wav")
for name in "${names[@]}"; do
  "$build/make_example_wav" "$name" 0.2 >/dev/null || fail "no test signal"
done
PATH="$build:$PATH" bash -c "$recipe" >recipe.log 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the recipe ends with status $status: $(tail -3 recipe.log)"
mkdir alone
for name in "${names[@]}"; do
  filtered=filtered/$name
  [ -f "$filtered" ] || fail "no $filtered"
  (cd alone && "$build/$program" --no-window ../"$name_of_filter" ../"$name" >/dev/null 2>&1)
  cmp -s "$filtered" alone/out.wav || fail "$filtered is not what a run on $name alone writes"
done
echo "PASS: $page: the recipe filters ${#names[@]} files"
