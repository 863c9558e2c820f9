#!/usr/bin/env bash
# The Windows kelvane-cli, run under wine, gives the Linux kelvane-cli's lines
# over one tree, byte for byte, with '\' where the Linux lines have '/' in a
# name: every file, those with Cyrillic, non-BMP and long names among them, in
# the same order, with the same results, failures included. The Windows lines
# are read back with '/' for every '\': the one description of the shipped
# base that holds a '\', TeX's, names no file of the tree.
#   same_lines.sh LINUX-CLI WINDOWS-COMMAND...
set -euo pipefail
linux=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cp "$here/../../data/Types.dat" Types.dat

long=tree/длинный
for i in 1 2 3 4 5 6 7; do long+=/$(printf 'каталог-%d-' "$i" "$i" "$i" "$i"); done
mkdir -p tree/папка/вложенная "tree/with space" tree/😀эмодзи "$long"
printf '\x89PNG\r\n\x1a\n' >tree/папка/картинка.png
printf 'PK\x03\x04' >tree/папка/вложенная/архив.zip
printf '%%PDF-1.7' >"tree/with space/документ"
printf 'GIF89a' >tree/😀эмодзи/𝔘𝔫𝔦𝔠𝔬𝔡𝔢.gif
printf '\0\0  \x7fELF' >tree/😀эмодзи/🙂
printf 'MZ\x90\0' >"$long/программа.exe"
printf 'ab' >tree/short
: >tree/empty
printf 'BZh9' >tree/Ωmega
[ ${#long} -gt 260 ] || { echo "same_lines: the long path is only ${#long} characters" >&2; exit 1; }

for options in "" "--mime-type"; do
  # shellcheck disable=SC2086
  # Both end with status 1, for the missing name.
  expected=$("$linux" -B Types.dat $options -r tree missing 2>&1 || true)
  # shellcheck disable=SC2086
  got=$("$@" -B Types.dat $options -r tree missing 2>&1 | sed 's|\\|/|g' || true)
  files=$(find tree -type f | wc -l)
  lines=$(grep -c '^tree' <<<"$expected" || true)
  [ "$lines" -eq "$files" ] || { echo "same_lines: the Linux CLI gave $lines lines for $files files" >&2; exit 1; }
  if [ "$got" != "$expected" ]; then
    echo "same_lines: kelvane-cli.exe $options differs from the Linux kelvane-cli (- Linux, + Windows):" >&2
    diff <(echo "$expected") <(echo "$got") >&2 || true
    exit 1
  fi
  echo "same_lines: ${options:-plain}: $files files, the same $((lines + 1)) lines"
done
