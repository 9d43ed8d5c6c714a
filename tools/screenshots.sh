#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Regenerates the pictures of the README, docs/screenshots/*.png. Starts Quorvel on a virtual X
# screen of 1920x1080 with the example configuration and a small generated home directory, drives
# it with xdotool and takes the pictures with ImageMagick:
#   panels.png        both panels, a file marked and the cursor on the next in the left one
#   context-menu.png  the context menu of a file
#   copy.png          a copy under way behind its progress dialog
#
#   tools/screenshots.sh [QUORVEL_BINARY]      default: build/quorvel (./build.sh run builds it)
#
# Needs Xvfb (package xvfb), xdotool (package xdotool), import and convert (package
# imagemagick). Writes nothing outside docs/screenshots/ but the scratch directory
# /tmp/quorvel-demo, which it removes again. As root, or where user namespaces are allowed, that
# directory is a private tmpfs seen by this script alone, so the status lines show the same disk
# and the same owner on every machine.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
base=/tmp/quorvel-demo
out=$src/docs/screenshots
# The pictures are taken at 1920x1080, and the panels once more at a laptop's 1280x800.
width=1920
height=1080

# ---------------------------------------------------------------------------------------------
# Outer stage: check, make the scratch directory, run the inner stage, clean up.

check_tools() {
  local missing=() tool package
  for tool in Xvfb:xvfb xdotool:xdotool import:imagemagick convert:imagemagick; do
    package=${tool#*:}
    tool=${tool%%:*}
    command -v "$tool" > /dev/null || missing+=("$tool (package $package)")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "tools/screenshots.sh needs: ${missing[*]}" >&2
    echo "On Debian: sudo apt-get install xvfb xdotool imagemagick" >&2
    exit 1
  fi
}

outer() {
  check_tools
  local binary
  binary=$(realpath -- "${1:-build/quorvel}" 2> /dev/null) || binary=
  if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "No Quorvel program at ${1:-build/quorvel}: build it first (./build.sh run)." >&2
    exit 1
  fi
  if ! mkdir "$base" 2> /dev/null; then
    echo "$base is in the way (left over from an earlier run?): remove it and try again." >&2
    exit 1
  fi
  local status=0
  if unshare -m true 2> /dev/null; then
    QUORVEL_SHOTS_TMPFS=1 unshare -m "$0" --inner "$binary" || status=$?
  elif unshare -Urm true 2> /dev/null; then
    QUORVEL_SHOTS_TMPFS=1 unshare -Urm "$0" --inner "$binary" || status=$?
  else
    "$0" --inner "$binary" || status=$?
    rm -rf -- "$base"
  fi
  rmdir -- "$base" 2> /dev/null || true
  [ "$status" -eq 0 ] && echo "Pictures written to docs/screenshots/."
  return "$status"
}

# ---------------------------------------------------------------------------------------------
# The generated home directory: path, size in bytes, modification time. A path ending in "/" is
# a folder. Every folder is listed after what it holds, so that its own time is set last.

tree_rows() {
  cat << 'EOF'
Backup/2024-photos.tar                 48234496  2024-06-02 18:20
Backup/thesis-final.tar.gz              9283712  2024-05-30 22:05
Backup/                                       0  2024-06-02 18:20
Documents/Letters/to-the-landlord.odt     18544  2024-02-11 10:12
Documents/Letters/thank-you-grandma.odt   14210  2023-12-28 16:40
Documents/Letters/                            0  2024-02-11 10:12
Documents/Recipes/lemon-tart.md            2318  2024-04-07 19:02
Documents/Recipes/sourdough.md             4702  2024-03-16 08:55
Documents/Recipes/                            0  2024-04-07 19:02
Documents/Reports/annual-report-2023.pdf 884736  2024-01-30 14:27
Documents/Reports/                            0  2024-01-30 14:27
Documents/budget-2024.ods                 48213  2024-05-21 21:14
Documents/meeting-notes.txt                3402  2024-06-03 09:41
Documents/reading-list.md                  1187  2024-04-29 22:30
Documents/travel-plans.odt                22930  2024-05-12 11:08
Documents/                                    0  2024-06-03 09:41
Downloads/debian-12.5.0-amd64-netinst.iso 659554304 2024-02-10 12:31
Downloads/fonts-inter-4.0.zip           6912480  2024-03-02 15:47
Downloads/invoice-0424.pdf               132096  2024-04-30 08:03
Downloads/                                    0  2024-04-30 08:03
Music/Evening Jazz/01 So What.flac     31457280  2023-11-19 20:10
Music/Evening Jazz/02 Blue in Green.flac 24117248 2023-11-19 20:10
Music/Evening Jazz/                           0  2023-11-19 20:10
Music/playlist-sunday.m3u                   611  2024-05-05 10:00
Music/                                        0  2024-05-05 10:00
Pictures/Holidays 2023/beach.jpg        3355443  2023-08-14 17:32
Pictures/Holidays 2023/lighthouse.jpg   2936012  2023-08-15 07:58
Pictures/Holidays 2023/                       0  2023-08-15 07:58
Pictures/garden.jpg                     2202009  2024-05-18 13:21
Pictures/harbour-at-dusk.png            5452595  2024-03-09 19:47
Pictures/                                     0  2024-05-18 13:21
Projects/website/index.html                5120  2024-05-27 23:12
Projects/website/style.css                 2891  2024-05-27 23:09
Projects/website/                             0  2024-05-27 23:12
Projects/garden-planner/plan.txt           1506  2024-04-02 18:44
Projects/garden-planner/                      0  2024-04-02 18:44
Projects/todo.txt                           734  2024-06-01 08:15
Projects/                                     0  2024-06-01 08:15
Videos/first-steps.mp4                203423744  2024-01-06 12:00
Videos/school-concert.mp4              48234496  2024-03-21 20:45
Videos/                                       0  2024-03-21 20:45
EOF
}

# The files the copy picture copies: they hold data, since a copy skips holes in no time.
filled="Videos/first-steps.mp4 Videos/school-concert.mp4"

# Every other file is all hole, which costs nothing.
make_tree() {
  local home=$1 path size day time
  while read -r line; do
    size=$(awk '{print $(NF-2)}' <<< "$line")
    day=$(awk '{print $(NF-1)}' <<< "$line")
    time=$(awk '{print $NF}' <<< "$line")
    path=$(sed -E 's/[[:space:]]+[0-9]+[[:space:]]+[0-9-]+[[:space:]]+[0-9:]+$//' <<< "$line")
    if [[ $path == */ ]]; then
      mkdir -p -- "$home/$path"
    else
      mkdir -p -- "$(dirname -- "$home/$path")"
      if [[ " $filled " == *" $path "* ]]; then
        head -c "$size" /dev/zero > "$home/$path"
      else
        truncate -s "$size" -- "$home/$path"
      fi
    fi
    touch -d "$day $time" -- "$home/$path"
  done < <(tree_rows)
  mkdir -p -- "$base/media/usb-stick"
}

# The example configuration with its icon taken from this source tree and drives inside the
# generated home directory.
make_config() {
  local home=$1
  awk -v icon="$src/data/quorvel.svg" -v home="$home" -v media="$base/media" '
    /^icon=/ { print "icon=" icon; next }
    /^drive=/ {
      if (!done) {
        print "drive=~=Home"
        print "drive=" home "/Documents=Documents"
        print "drive=" home "/Pictures=Pictures"
        print "drive=" media "=Media"
        done = 1
      }
      next
    }
    { print }' "$src/data/example.Quorvel" > "$home/.Quorvel"
  touch -d "2024-06-01 12:00" -- "$home/.Quorvel"
}

# ---------------------------------------------------------------------------------------------
# Inner stage: runs in its own mount namespace when it can.

xvfb_pid=
app_pid=

# Ends what this script started, by process id; a stopped program is let go on first.
stop_all() {
  local pid
  for pid in $app_pid $xvfb_pid; do
    kill -CONT "$pid" 2> /dev/null || true
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
}

start_x() {
  local fifo=$base/run/displayfd number
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3> "$fifo" 2> /dev/null &
  xvfb_pid=$!
  read -r -t 10 number < "$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$number
}

start_app() {
  local binary=$1
  (cd "$HOME" && exec "$binary") &
  app_pid=$!
  main_window=$(wait_windows 1 | head -n 1)
  # No window manager maximises it: give it the whole screen.
  xdotool windowmove --sync "$main_window" 0 0
  xdotool windowsize --sync "$main_window" "$width" "$height"
}

# The main window's title ends in "- Quorvel", the dialogs' titles are "Quorvel".
# The ids of Quorvel's visible windows (main window, dialogs, boxes), once there are at least n.
wait_windows() {
  local n=$1 ids i
  for ((i = 0; i < 100; ++i)); do
    ids=$(xdotool search --onlyvisible --name 'Quorvel$' 2> /dev/null || true)
    if [ "$(grep -c . <<< "$ids")" -ge "$n" ]; then
      echo "$ids"
      return 0
    fi
    sleep 0.1
  done
  echo "timed out waiting for window $n" >&2
  return 1
}

# Gives a window the keyboard, which without a window manager nobody else does.
focus() {
  xdotool windowfocus --sync "$1"
}

# Takes the screen once it has stopped changing.
shoot() {
  local name=$1 raw=$base/run/$1.rgb i
  import -window root -depth 8 "rgb:$raw.last"
  for ((i = 0; i < 30; ++i)); do
    sleep 0.2
    import -window root -depth 8 "rgb:$raw"
    cmp -s "$raw" "$raw.last" && break
    mv -f "$raw" "$raw.last"
  done
  write_png "$name"
}

write_png() {
  local name=$1
  convert -size "${width}x${height}" -depth 8 "rgb:$base/run/$name.rgb" -strip \
    +dither -colors 256 -define png:compression-level=9 "$out/$name.png"
}

# Positions on the screen, which the main window fills: each panel's first drive button ("Home"),
# a column inside the left list, and the top of the list's first row.
set_positions() {
  left_home="40 35"
  right_home="$((width / 2 + 40)) 35"
  left_list_x=$((width / 4 + 60))
  list_top=111
}

click() {
  xdotool mousemove --sync "$1" "$2" click "${3:-1}"
}

keys() {
  xdotool key --delay 60 "$@"
}

# Roots a panel's tree at the home directory and moves in its list, which has the keyboard then
# with the cursor on its first row, "..": "Down Down Return" opens the second folder.
panel_home() {
  local home_button=$1
  shift
  # shellcheck disable=SC2086
  click $home_button
  sleep 0.3
  [ $# -gt 0 ] && keys "$@"
  sleep 0.3
}

# The height of the left list's selected row, found on the screen by its colour: the style draws
# selections in shades of blue around the configuration's #4a6fa5.
selected_row_y() {
  import -window root -depth 8 "rgb:$base/run/find.rgb"
  convert -size "${width}x${height}" -depth 8 "rgb:$base/run/find.rgb" \
    -crop "1x$((height - list_top))+${left_list_x}+${list_top}" -depth 8 txt:- \
    | awk -F'[,:()]' -v top="$list_top" '
        NR > 1 && $6 - $4 > 60 { y[n++] = $2 }
        END { if (n) print top + y[int(n / 2)] }'
}

# The offset the job has reached in the file it writes, from the kernel's view of its descriptor.
# The copy is written without a name (or under a temporary one) until it is whole, so any file
# open in the target's folder is the one.
write_offset() {
  local target=$1 fd link
  for fd in /proc/"$app_pid"/fd/*; do
    link=$(readlink -- "$fd" 2> /dev/null) || continue
    if [ "$link" = "$target" ] || [[ $link == "$(dirname -- "$target")"/[#.]* ]]; then
      awk '/^pos:/ { print $2 }' "/proc/$app_pid/fdinfo/${fd##*/}" 2> /dev/null && return 0
    fi
  done
  echo 0
}

# Runs the program in bursts of a few milliseconds until the job has written goal bytes of target
# and the progress dialog (a visible window not among the ids given) has been up for a few
# bursts, so that even a fast disk leaves time to see it; the program is left stopped, its
# windows as last drawn.
throttle_until() {
  local target=$1 goal=$2 known=$3 bursts=0 i id
  for ((i = 0; i < 3000; ++i)); do
    kill -STOP "$app_pid"
    if [ "$bursts" -lt 5 ]; then
      for id in $(xdotool search --onlyvisible --name 'Quorvel$' 2> /dev/null || true); do
        grep -qx "$id" <<< "$known" || { bursts=$((bursts + 1)); break; }
      done
    elif [ "$(write_offset "$target")" -ge "$goal" ]; then
      return 0
    fi
    sleep 0.04
    kill -CONT "$app_pid"
    sleep 0.003
  done
  echo "the copy ended before it could be taken" >&2
  return 1
}

# In Documents, Insert marks budget-2024.ods and moves the cursor on to meeting-notes.txt.
shot_panels() {
  panel_home "$right_home" Down Down Down Down Down Return
  panel_home "$left_home" Down Down Return b Insert
  shoot "${1:-panels}"
}

shot_context_menu() {
  local y
  y=$(selected_row_y)
  [ -n "$y" ] || { echo "no selected row in the left list" >&2; return 1; }
  click "$left_list_x" "$y" 3
  shoot context-menu
  keys Escape
}

# Two files marked, so that the job is a copy into a folder and the dialog names its operation;
# the large one goes first. F5's dialog holds the other panel's folder, Backup: OK starts it.
shot_copy() {
  local video=first-steps.mp4 main dialog
  panel_home "$right_home" Down Return
  panel_home "$left_home" Down Down Down Down Down Down Down Return f Insert Insert
  main=$(wait_windows 1)
  keys F5
  dialog=$(new_window "$main")
  focus "$dialog"
  keys Return
  throttle_until "$HOME/Backup/$video" $(($(stat -c %s "$HOME/Videos/$video") * 2 / 5)) \
    "$main"$'\n'"$dialog"
  sleep 0.3
  import -window root -depth 8 "rgb:$base/run/copy.rgb"
  write_png copy
  kill -CONT "$app_pid"
}

# A visible Quorvel window that is not among the ids given.
new_window() {
  local known=$1 ids id i
  for ((i = 0; i < 100; ++i)); do
    ids=$(xdotool search --onlyvisible --name 'Quorvel$' 2> /dev/null || true)
    for id in $ids; do
      grep -qx "$id" <<< "$known" || { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  echo "timed out waiting for a dialog" >&2
  return 1
}

inner() {
  local binary=$1
  if [ -n "${QUORVEL_SHOTS_TMPFS:-}" ]; then
    mount -t tmpfs -o size=1g,mode=0755 quorvel-demo "$base"
  fi
  local home=$base/home
  mkdir -p "$home" "$base/run" "$base/cache"
  chmod 0700 "$base/run"
  make_tree "$home"
  make_config "$home"
  touch -d "2024-06-01 12:00" -- "$home" "$base"

  export HOME=$home XDG_RUNTIME_DIR=$base/run XDG_CACHE_HOME=$base/cache
  export XDG_CONFIG_HOME=$base/cache XDG_DATA_HOME=$base/cache
  export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME='' QT_STYLE_OVERRIDE=Fusion
  export QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_LOGGING_RULES=qt.qpa.xcb.warning=false
  export QT_XCB_GL_INTEGRATION=none
  unset SESSION_MANAGER
  trap stop_all EXIT
  mkdir -p "$out"
  set_positions
  start_x
  start_app "$binary"
  focus "$main_window"
  shot_panels
  shot_context_menu
  shot_copy
  stop_all
  app_pid=
  xvfb_pid=
  rm -f -- "$base/run/displayfd"
  width=1280
  height=800
  set_positions
  start_x
  start_app "$binary"
  focus "$main_window"
  shot_panels panels-1280
}

if [ "${1:-}" = --inner ]; then
  inner "$2"
else
  outer "$@"
fi
