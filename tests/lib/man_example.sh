#!/usr/bin/env bash
# The C program of libkelvane(3)'s EXAMPLES, taken out of the page as a reader
# would copy it, built against this build's library with all warnings as
# errors, and run on files of its own and on its standard input.
#   man_example.sh CC PAGE INCLUDE-DIR LIBRARY-DIR BASE
set -euo pipefail
cc=$1 page=$2 include=$3 libdir=$(cd "$4" && pwd) base=$(realpath "$5")
fail() { echo "man_example: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first .EX ... .EE after .SH EXAMPLES, with roff's escapes undone.
awk '/^\.SH EXAMPLES/ { on = 1 } on && /^\.EX/ { inside = 1; next } inside && /^\.EE/ { exit } inside' "$page" |
  sed -e 's/\\e/\\/g' -e 's/\\-/-/g' >"$work/types.c"
grep -q 'int main' "$work/types.c" || fail "no program in $page"
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" "$work/types.c" -L"$libdir" -lkelvane \
  -Wl,-rpath,"$libdir" -o "$work/types"

printf '\211PNG\r\n\032\n' >"$work/picture"
export KELVANE_BASE=$base XDG_CONFIG_HOME=$work/none
status=0
(cd "$work" && ./types picture missing) >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "status $status for a missing file"
grep -qx 'picture: 137080078071 Изображение PNG .* \[image/png\]' "$work/out" || fail "output: $(cat "$work/out")"
[ "$(cat "$work/err")" = "types: missing: File not found." ] || fail "errors: $(cat "$work/err")"
(cd "$work" && ./types <picture) >"$work/out"
grep -qx -- '-: 137080078071 .*' "$work/out" || fail "standard input: $(cat "$work/out")"
echo "man_example: built without a warning; names files and standard input"
