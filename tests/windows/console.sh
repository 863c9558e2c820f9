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
# wine takes the terminal's character set from the locale. script(1) runs
# the command by $SHELL -c, and the command is exec'd there, so that it leads
# the terminal's session: a timeout(1) in it that were not the leader would
# put itself in a process group of its own, in the terminal's background, and
# the program would be stopped (SIGTTIN) as soon as it read its keys.
export LC_ALL=C.UTF-8 SHELL=/bin/sh
scratch=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "console: $*" >&2; exit 1; }
command=$(printf '%q ' "$@")
cd "$scratch"
printf '137080078071 PNG\n' >base.dat
mkdir папка
printf '\x89PNG\r\n\x1a\n' >папка/картинка

out=$(timeout 120 script -qec "exec $command -B base.dat 'папка\\картинка'" /dev/null </dev/null)
[[ $out == *"папка\\картинка: 137080078071 PNG"* ]] || fail "the result line on the console: $(printf %q "$out")"
echo "console: a Cyrillic result line through WriteConsoleW"

# The run that waits for its list: keys typed on its console come through the
# FIFO keys (fd 3), what it shows goes to the file tty.
mkfifo keys
timeout 120 script -qec "exec $command -B base.dat -f -" /dev/null <keys >tty &
pid=$!
exec 3>keys
# The processes of the run, with what each waits on (a stopped one shows
# do_signal_stop), for a run that failed.
processes() {
  local p all=$pid
  for p in $(pstree -p "$pid" | grep -o '([0-9]*)' | tr -d '()'); do all+=,$p; done
  ps -o pid,stat,wchan:24,etime,args -p "$all" || true
}
# The status line stands while the list is awaited; a name typed then is
# answered before the next comes.
for _ in $(seq 300); do
  grep -q 'files checked' tty && break
  sleep 0.2
done
grep -q 'files checked' tty || fail "no status line while the list is awaited: $(od -c tty | head)
$(processes)"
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
