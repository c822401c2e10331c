#!/usr/bin/env bash
# man_pages_test.sh PAGE.gz...
# Each page must render without a warning and name itself for whatis.
set -u
failed=0
for page in "$@"; do
  warnings=$( { zcat "$page" | groff -t -man -ww -z -Tutf8; } 2>&1 )
  warnings+=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $page: $warnings"; failed=1
  fi
  lexgrog "$page" >/dev/null || { echo "FAIL: $page: lexgrog finds no NAME section"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "PASS: $# pages"
exit "$failed"
