#!/usr/bin/env bash
# kelvane.exe on a desktop, as a user meets it: under wine on a virtual X
# display (1024 x 768) with a window manager, started in a folder with its
# base and given a PNG in a Cyrillic folder. The line of that check, copied
# from the file list with Ctrl+C, is read from the X clipboard; then the drive
# box is opened, C: chosen, a GIF in its root checked and its line read the
# same way, and the screen is taken as a screenshot, SCREENSHOT with the GIF's
# line, SCREENSHOT-drives.png with the drive box open over it.
#   windows_desktop.sh KELVANE_EXE SCREENSHOT.png [WINEPREFIX]
# Exit status 77 where the tools are missing. Every wait is bounded; what it
# starts it ends by its PID, and its wine prefix (a fresh one by default) by
# wineserver -k.
set -uo pipefail
program=$1 screenshot=$2
for tool in wine wineserver Xvfb openbox xdotool xclip import; do
  command -v "$tool" >/dev/null || { echo "windows_desktop: no $tool, skipped"; exit 77; }
done

scratch=$(mktemp -d)
# (wine in a UTF-8 locale: scripts/windows)
export WINEPREFIX=${3:-$scratch/wine} WINEDEBUG=-all LC_ALL=C.UTF-8
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap finish EXIT
fail() { echo "windows_desktop: $*" >&2; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# A display of its own, its number as Xvfb chose it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$scratch/display")
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)

timeout 120 wineboot --init >"$scratch/wineboot.log" 2>&1 || fail "wineboot failed"
timeout 120 wineserver -w || fail "the new prefix's programs did not end"
drive_c=$WINEPREFIX/drive_c
printf 'GIF89a\001\000\001\000' >"$drive_c/kelvane-probe.gif"
work=$scratch/work
mkdir -p "$work/Снимки экрана"
printf '137080078071 Изображение PNG\r\n071073070056 Изображение GIF\r\n' >"$work/Types.dat"
printf '\211PNG\r\n\032\n\000\000\000\rIHDR' >"$work/Снимки экрана/снимок.png"

cd "$work"
timeout -k 5 120 setarch -R wine "$program" 'Снимки экрана\снимок.png' >"$scratch/kelvane.log" 2>&1 &
pids+=($!)
window=
find_window() { window=$(xdotool search --onlyvisible --name '^Kelvane$' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
wait_for 60 find_window || fail "no window came up"
sleep 1

# The line shown, copied from the file list's row of the file.
copied_line() {
  local row_x=$1 row_y=$2
  printf '' | xclip -selection clipboard
  xdotool mousemove --window "$window" "$row_x" "$row_y" click 1 key ctrl+c
  local line
  read_clipboard() { line=$(xclip -o -selection clipboard 2>/dev/null) && [ -n "$line" ]; }
  wait_for 10 read_clipboard || return 1
  printf '%s\n' "$line"
}
# The file list's first row and the drive box, in the window's client area.
file_row=(420 68) drive_box=(80 37)

line=$(copied_line "${file_row[@]}") || fail "nothing was copied from the file list"
[ "$line" = "137080078071 Изображение PNG" ] || fail "the PNG given gave '$line'"
echo "windows_desktop: the PNG given on the command line: $line"

# C: from the drive box, by the keyboard once the box is open.
xdotool mousemove --window "$window" "${drive_box[@]}" click 1
sleep 0.5
xdotool key Home Return
sleep 0.5
xdotool mousemove --window "$window" "${file_row[@]}" click 1 key Return
line=$(copied_line "${file_row[@]}") || fail "nothing was copied after C: was chosen"
[ "$line" = "071073070056 Изображение GIF" ] || fail "the GIF in C:\\ gave '$line'"
echo "windows_desktop: the GIF in the root of C:, chosen in the drive box: $line"

xdotool mousemove --window "$window" 300 400
sleep 0.5
import -window root "$screenshot" || fail "no screenshot"
xdotool mousemove --window "$window" "${drive_box[@]}" click 1
sleep 1
import -window root "${screenshot%.png}-drives.png" || fail "no screenshot"
xdotool key Escape
echo "windows_desktop: screenshots in $screenshot and ${screenshot%.png}-drives.png"
