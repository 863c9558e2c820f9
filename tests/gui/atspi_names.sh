#!/usr/bin/env bash
# The desktop program on a virtual X display with a window manager (Xvfb,
# openbox) and a session bus with the accessibility bus on it, read over AT-SPI
# as a screen reader reads it, and a check announced as a screen reader hears
# it (atspi_names.py). Exit status 77 when a tool it
# needs is missing (scripts/packages/gui-test.txt lists them).
#   atspi_names.sh PROGRAM
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb openbox xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "atspi_names: no $tool"; exit 77; }
done
[ -x "$launcher" ] || { echo "atspi_names: no $launcher"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "atspi_names: no Python bindings of AT-SPI"; exit 77; }

work=$(mktemp -d)
server='' manager=''
cleanup() {
  [ -z "$manager" ] || kill "$manager" 2>/dev/null
  [ -z "$server" ] || kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
mkdir "$work/base"
printf '065066067068 A\n080075003004 Архив ZIP\n' >"$work/base/Types.dat"
# A file to check, and a subfolder below the current folder.
printf 'PK\003\004rest' >"$work/base/zip.bin"
mkdir "$work/base/sub"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
manager=$!
for _ in $(seq 50); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  sleep 0.1
done

# Under AddressSanitizer, strict string checks take libxkbcommon-x11's strndup
# of a key name the X server sends, which ends at the reply's end, not at a NUL,
# for an overflow; the program is run without them.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0

# Inside the session: the accessibility bus, the program (its bridge on from the
# start), the reader; each ended by its own process id.
cd "$work/base"
dbus-run-session -- bash -c '
  "$1" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$2" >"$4/program.log" 2>&1 &
  program=$!
  /usr/bin/python3 "$3"
  status=$?
  kill "$program" "$bus" 2>/dev/null
  wait 2>/dev/null
  exit $status
' atspi "$launcher" "$program" "$here/atspi_names.py" "$work" 2> >(grep -v "Failed to set fd limit" >&2)
status=$?
[ $status -eq 0 ] || cat "$work/program.log" >&2
exit $status
