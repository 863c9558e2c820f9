#!/usr/bin/env bash
# The library's ABI: its SONAME is libkelvane.so.1; the dynamic symbols it
# defines are exactly the functions kelvane.h declares, each under a version
# node of lib/kelvane.map; the functions of 1.0 (those the header of 1.0, kept
# in tests/lib/kelvane_1.0, declares) are all still under KELVANE_1, and every
# later one under a later node; and debian/libkelvane1.symbols lists each with
# its node, 1.0's with the version 1.0.0.0. The headers are read through the
# C preprocessor, so that comments and macros say nothing.
#   check_abi.sh CC HEADER HEADER-1.0 LIBRARY SYMBOLS-FILE
set -euo pipefail
cc=$1 header=$2 header10=$3 library=$4 symbols=$5
fail() { echo "check_abi: $*" >&2; exit 1; }

functions() {
  "$cc" -E -P -DKELVANE_BUILDING_LIBRARY -x c "$1" |
    grep -oE '\bkelvane_[a-z0-9_]+[[:space:]]*\(' | sed 's/[[:space:]]*($//' | sort -u
}
declared=$(functions "$header")
first=$(functions "$header10")
[ -n "$declared" ] && [ -n "$first" ] || fail "no function found in the headers"
later=$(comm -23 <(echo "$declared") <(echo "$first"))
gone=$(comm -13 <(echo "$declared") <(echo "$first"))
[ -z "$gone" ] || fail "functions of 1.0 no longer declared: $(echo $gone)"

# nm: VALUE TYPE NAME@@VERSION; a version node is an absolute (A) symbol.
defined=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sort)
nodes=$(nm -D --defined-only "$library" | awk '$2 == "A" { print $3 }' | sort | tr '\n' ' ')
[ "$nodes" = "KELVANE_1 KELVANE_1.1 " ] || fail "version nodes: $nodes"
exported=$(sed 's/@@.*$//' <<<"$defined" | sort -u)
if [ "$exported" != "$declared" ]; then
  diff <(echo "$declared") <(echo "$exported") | sed 's/^</  declared only:/; s/^>/  exported only:/' >&2 || true
  fail "the exported symbols are not the header's functions"
fi
expected=$( (sed 's/$/@@KELVANE_1/' <<<"$first"; [ -z "$later" ] || sed 's/$/@@KELVANE_1.1/' <<<"$later") | sort)
if [ "$defined" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$defined") | sed 's/^</  wanted:/; s/^>/  defined:/' >&2 || true
  fail "a function stands under another version node than the release that brought it"
fi

listed=$(sed -n 's/^ \(kelvane_[^ @]*@[^ ]*\) \(.*\)$/\1 \2/p' "$symbols" | sort)
wanted=$( (sed 's/$/@KELVANE_1 1.0.0.0/' <<<"$first"; [ -z "$later" ] || sed 's/$/@KELVANE_1.1 1.1.0.0/' <<<"$later") | sort)
if [ "$listed" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$listed") | sed 's/^</  wanted:/; s/^>/  listed:/' >&2 || true
  fail "$symbols does not list the functions with their nodes and versions"
fi
grep -q '^ KELVANE_1@KELVANE_1 1.0.0.0$' "$symbols" || fail "$symbols lacks the version node KELVANE_1"
grep -q '^ KELVANE_1.1@KELVANE_1.1 1.1.0.0$' "$symbols" || fail "$symbols lacks the version node KELVANE_1.1"

soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libkelvane.so.1 ] || fail "SONAME '$soname'"
echo "check_abi: SONAME libkelvane.so.1; $(wc -l <<<"$first") functions of 1.0 under KELVANE_1, $(grep -c . <<<"$later") of 1.1 under KELVANE_1.1, exported and listed as declared"
