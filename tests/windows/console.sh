#!/usr/bin/env bash
# kelvane-cli.exe on a console: wine makes one of a terminal, here the
# pseudo-terminal of script(1). Result lines reach it through WriteConsoleW
# (the terminal shows them as UTF-8, whatever the console's code page); a run
# that waits for its list shows the status line; Ctrl-C typed on the console
# ends the run by the console control handler, with STATUS_CONTROL_C_EXIT
# (0xC000013A, 58 as wine's exit status) and the status line cleared. A
# name typed on the console comes as a line that ends in CR LF.
#   console.sh WINDOWS-COMMAND...
set -euo pipefail
scratch=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "console: $*" >&2; exit 1; }
command=$(printf '%q ' "$@")
cd "$scratch"
printf '137080078071 PNG\n' >base.dat
mkdir папка
printf '\x89PNG\r\n\x1a\n' >папка/картинка

out=$(timeout 120 script -qec "$command -B base.dat 'папка\\картинка'" /dev/null </dev/null)
[[ $out == *"папка\\картинка: 137080078071 PNG"* ]] || fail "the result line on the console: $(printf %q "$out")"
echo "console: a Cyrillic result line through WriteConsoleW"

mkfifo keys
timeout 120 script -qec "$command -B base.dat -f -" /dev/null <keys >tty &
pid=$!
exec 3>keys
# The status line stands while the list is awaited; a name typed then is
# answered before the next comes.
for _ in $(seq 150); do
  grep -q 'files checked' tty && break
  sleep 0.2
done
grep -q 'files checked' tty || fail "no status line while the list is awaited: $(od -c tty | head)"
printf 'missing\r' >&3
for _ in $(seq 150); do
  grep -q 'kelvane-cli: missing: File not found\.' tty && break
  sleep 0.2
done
printf '\003' >&3
status=0
wait "$pid" || status=$?
pid=
grep -q 'kelvane-cli: missing: File not found\.' tty || fail "the typed name was not checked: $(od -c tty | head)"
[ "$status" -eq 58 ] || fail "Ctrl-C ended the run with status $status, not STATUS_CONTROL_C_EXIT"
# The last status line is cleared: none of it after the last \r ESC [ K.
last=$(sed 's/\x1b\[?25[hl]//g' tty | tr -d '\n' | awk -F $'\r\x1b\\[K' '{ print $NF }')
[[ $last != *"files checked"* ]] || fail "the status line was left on the console: $(printf %q "$last")"
echo "console: the status line shown, Ctrl-C ends the run with STATUS_CONTROL_C_EXIT and clears it"
