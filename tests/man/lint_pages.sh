#!/usr/bin/env bash
# The manual pages as Debian's checkers read them: mandoc -Tlint, and groff
# with every warning through preconv, as man-db reads a page (on the utf8
# device: the PostScript fonts have no Cyrillic letters). Any message fails.
#   lint_pages.sh PAGE...
set -uo pipefail
failures=0
for page in "$@"; do
  messages=$(mandoc -Tlint "$page" 2>&1; preconv "$page" | groff -ww -man -z -Tutf8 2>&1)
  status=$?
  if [ -n "$messages" ] || [ $status -ne 0 ]; then
    printf '%s:\n%s\n' "$page" "$messages" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "lint_pages: $failures of $# pages have messages" >&2; exit 1; }
echo "lint_pages: $# pages, no message"
