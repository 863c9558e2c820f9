#!/usr/bin/env bash
# The library's ABI: its SONAME is libkelvane.so.1, and the dynamic symbols it
# defines are exactly the functions kelvane.h declares, each of the version
# node KELVANE_1, the node itself aside; debian/libkelvane1.symbols lists the
# same. The header is read through the C preprocessor, so that comments and
# macros say nothing.
#   check_abi.sh CC HEADER LIBRARY SYMBOLS-FILE
set -euo pipefail
cc=$1 header=$2 library=$3 symbols=$4
fail() { echo "check_abi: $*" >&2; exit 1; }

declared=$("$cc" -E -P -DKELVANE_BUILDING_LIBRARY -x c "$header" |
  grep -oE '\bkelvane_[a-z0-9_]+[[:space:]]*\(' | sed 's/[[:space:]]*($//' | sort -u)
[ -n "$declared" ] || fail "no function found in $header"

# nm: VALUE TYPE NAME@@VERSION; the version node is an absolute (A) symbol.
defined=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sort)
nodes=$(nm -D --defined-only "$library" | awk '$2 == "A" { print $3 }')
[ "$nodes" = KELVANE_1 ] || fail "version nodes: $(echo $nodes)"
unversioned=$(grep -v '@@KELVANE_1$' <<<"$defined" || true)
[ -z "$unversioned" ] || fail "symbols outside KELVANE_1: $unversioned"
exported=$(sed 's/@@KELVANE_1$//' <<<"$defined" | sort -u)
if [ "$exported" != "$declared" ]; then
  diff <(echo "$declared") <(echo "$exported") | sed 's/^</  declared only:/; s/^>/  exported only:/' >&2 || true
  fail "the exported symbols are not the header's functions"
fi

listed=$(sed -n 's/^ \([^ @]*\)@KELVANE_1 .*/\1/p' "$symbols" | grep -v '^KELVANE_1$' | sort -u)
if [ "$listed" != "$declared" ]; then
  diff <(echo "$declared") <(echo "$listed") | sed 's/^</  declared only:/; s/^>/  listed only:/' >&2 || true
  fail "$symbols does not list the header's functions"
fi
grep -q '^ KELVANE_1@KELVANE_1 ' "$symbols" || fail "$symbols lacks the version node KELVANE_1"

soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libkelvane.so.1 ] || fail "SONAME '$soname'"
echo "check_abi: SONAME libkelvane.so.1, $(wc -l <<<"$declared") functions, exported and listed as declared"
