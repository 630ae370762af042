#!/usr/bin/env bash
# Two real fonred processes on one table, on a real X server with a window manager, driven
# by keys, clicks and the mouse wheel as two people at two desks would:
#   1. A starts typing into the 150th entry; B deletes the first; A scrolls up with the
#      wheel and saves with the navigator: the 150th entry holds A's text, nobody else's
#      entry changed.
#   2. B adds an entry at the end; A, without doing anything, goes to its last entry and
#      changes it: it is B's new entry (A's window took it in by itself).
# Usage: two_editors.sh APP-FOLDER   (the built fonred and telbase, dll/ beside them)
# Needs Xvfb, openbox, xdotool, wmctrl. Exits 0 when both hold, 1 with what went wrong.
# SHOTS=FOLDER keeps a screenshot of each step there (ImageMagick's import).
set -euo pipefail
app=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "two_editors: $*" >&2
    if [ -n "${SHOT_ON_FAILURE:-}" ]; then import -window root "$SHOT_ON_FAILURE" 2>/dev/null || true; fi
    exit 1
}

# A program folder of its own: fonred, the engine beside it, settings naming the table.
prog=$work/prog
data=$work/data
mkdir -p "$prog/dll" "$data"
cp "$app/fonred" "$prog/"
cp "$app/dll/libdbengine.so" "$prog/dll/"
printf '[param]\nbase=%s/\n' "$data" >"$prog/fonvik.ini"
{
    echo "FIO,OTDEL,DOLJ,KAB"
    for n in $(seq 1 300); do printf 'P%03d,Dept,,%d\n' "$n" "$n"; done
} >"$work/staff.csv"
"$app/telbase" create "$data/Telbase.dbf" >/dev/null
"$app/telbase" import "$data/Telbase.dbf" "$work/staff.csv" >/dev/null
names() { "$app/telbase" query "select FIO from '$data/Telbase.dbf'" | tail -n +2 | tr -d '\r'; }

display=
for n in $(seq 130 170); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
export DISPLAY=$display
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Starts fonred; prints its window's id once it shows.
start_editor() {
    QT_QPA_PLATFORM=xcb "$prog/fonred" >"$work/fonred-$1.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local id=
    for _ in $(seq 150); do
        id=$(xdotool search --all --onlyvisible --pid "$pid" --name 'Редактирование справочника' 2>/dev/null |
                 head -n 1) || true
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || fail "editor $1 showed no window: $(cat "$work/fonred-$1.log")"
    echo "$id"
}
a=$(start_editor A)
b=$(start_editor B)
[ "$a" != "$b" ] || fail "both editors answer with one window"
pids+=($(xdotool getwindowpid "$a") $(xdotool getwindowpid "$b"))
# Side by side, as on two screens.
wmctrl -i -r "$a" -e 0,0,107,-1,-1
wmctrl -i -r "$b" -e 0,642,107,-1,-1
sleep 0.5

# Into a window's grid (its first cell), the window active.
focus_grid() {
    xdotool windowactivate --sync "$1"
    xdotool mousemove --window "$1" 40 105 click 1
    sleep 0.2
}
keys() { xdotool key --clearmodifiers --delay 15 "$@"; }
shot() { if [ -n "${SHOTS:-}" ]; then import -window root "$SHOTS/$1.png"; fi; }
# The navigator's buttons, 26 pixels each from x = 8 at y = 48: nbPost is the eighth.
post() { xdotool mousemove --window "$1" $((8 + 7 * 26 + 13)) 60 click 1; sleep 0.3; }
# Esc and Enter answer a confirmation box; none may be left open.
no_error_box() {
    if xdotool search --onlyvisible --name '^Fonred$' >/dev/null 2>&1; then
        fail "an error box is open: $(cat "$work"/fonred-*.log)"
    fi
}

# ---- 1. The edit lands on the entry A chose ------------------------------------------------
focus_grid "$a"
keys ctrl+Home
xdotool key --clearmodifiers --delay 8 --repeat 149 Down
xdotool type --delay 20 'Typed by A'
shot 1-a-types
focus_grid "$b"
keys ctrl+Home ctrl+Delete
sleep 0.5
shot 2-b-asks
keys Return # "Delete record?" OK
sleep 0.5
[ "$(names | head -n 1)" = P002 ] || fail "B's delete did not land on the first entry: $(names | head -n 3)"
xdotool windowactivate --sync "$a"
xdotool mousemove --window "$a" 300 200
xdotool click --repeat 10 --delay 30 4 # the wheel, up
shot 3-a-scrolled
post "$a"
shot 4-a-saved
no_error_box
got=$(names | sed -n '147,150p' | tr '\n' ' ')
[ "$got" = "P148 P149 Typed by A P151 " ] ||
    fail "A's edit did not land on the 150th entry: entries 147-150 are now '$got'"
[ "$(names | grep -c '^Typed by A$')" = 1 ] || fail "A's text is in more than one entry"

# ---- 2. B's new entry appears in A's window by itself --------------------------------------
focus_grid "$b"
keys ctrl+End Down
xdotool type --delay 20 'Newcomer'
post "$b"
[ "$(names | tail -n 1)" = Newcomer ] || fail "B's new entry was not saved: $(names | tail -n 2)"
sleep 2 # A's window looks once a second
shot 5-b-added
focus_grid "$a"
keys ctrl+End F2 End
xdotool type --delay 20 ' seen by A'
post "$a"
shot 6-a-changed-it
sleep 1.5
shot 7-both-after-a-second
no_error_box
[ "$(names | tail -n 1)" = "Newcomer seen by A" ] ||
    fail "A's last entry was not B's new one: the table ends with '$(names | tail -n 2 | tr '\n' ' ')'"
echo "two_editors: both held"
