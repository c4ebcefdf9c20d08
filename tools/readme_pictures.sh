#!/usr/bin/env bash
# Makes the README's pictures from a real run of quorvel in an 80x25 tmux pane: the title screen
# at the drive prompt (docs/title-screen.svg) and the screen of a finished run (docs/finished.svg).
#   tools/readme_pictures.sh [path/to/quorvel]      (default: build/quorvel)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
quorvel=$(realpath "${1:-$top/build/quorvel}")
[ -x "$quorvel" ] || { echo "no quorvel at $quorvel; build it first" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvel-pictures-XXXXXX)
tmux_cmd=(tmux -S "$work/tmux.sock" -f "$work/tmux.conf")
cleanup() { "${tmux_cmd[@]}" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

printf '%s\n' 'set -g status off' 'set -g escape-time 0' 'set -g default-terminal tmux-256color' \
  > "$work/tmux.conf"
drive="$work/c"
mkdir -p "$drive/TARPIN"
printf 'FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH\r\nDEVICE=C:\\TARPIN\\TARPIN.SYS /P:378\r\n' \
  > "$drive/CONFIG.SYS"
printf 'driver' > "$drive/TARPIN/TARPIN.SYS"

# Waits, with a deadline, until the pane shows the text.
wait_for() {
  for _ in $(seq 200); do
    "${tmux_cmd[@]}" capture-pane -p -t q | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $1" >&2
  "${tmux_cmd[@]}" capture-pane -p -t q >&2
  exit 1
}

# Saves the pane with its colours as an SVG picture.
picture() {
  "${tmux_cmd[@]}" capture-pane -p -e -t q > "$work/capture"
  local cursor
  cursor=$("${tmux_cmd[@]}" display-message -p -t q '#{cursor_x},#{cursor_y}')
  python3 "$top/tools/readme_pictures_svg.py" "$work/capture" "$top/docs/$1" \
    --cursor "$cursor" --title "$2"
  echo "docs/$1"
}

mkdir -p "$top/docs"
"${tmux_cmd[@]}" new-session -d -s q -x 80 -y 25 \
  "cd '$drive/TARPIN' && LANG=C.UTF-8 '$quorvel' --drive C='$drive'; exec sleep 600"
wait_for "(A..C):"
sleep 0.2
picture title-screen.svg "QUORVEL's title screen and drive prompt"

keys() { "${tmux_cmd[@]}" send-keys -t q "$@"; }
keys c; wait_for "(A..C): C"
keys Enter; wait_for "Position ?"
keys Enter; wait_for "Parameters for TARPIN.SYS: /P:378"
keys Enter; wait_for "Finished."
sleep 0.2
picture finished.svg "QUORVEL after a finished run"
