#!/usr/bin/env bash
# Drives the real program in an X server as a person would, checking what the X server shows.
# Usage: window_e2e.sh PROGRAM OUTPUT_DIR [--smoke]
# --smoke only checks that the program shows its window and that Escape ends it.
# The program runs in a network namespace of its own with no way out: the default address it
# falls back to must never be fetched from here.
set -euo pipefail

program=$1
outdir=$2
mode=${3:-}
caption='Devoir 3, MVR3307 Fall 2004'

if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: needs root for a private network namespace"
    exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
    # A session bus's launcher leaves its bus and its program running when it is ended alone.
    for pid in "${pids[@]}"; do pkill -P "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    # What the screen showed, to tell a slow window from a wrong one.
    if [[ -n ${DISPLAY:-} && -d $outdir ]]; then
        timeout 10 import -window root "$outdir/e2e-failure.png" || true
    fi
    if [[ -s $work/xvfb.log ]]; then tail -n 20 "$work/xvfb.log" >&2; fi
    exit 1
}

# Runs a command every 0.1 s until it succeeds, for up to $1 seconds; fails when it never does.
# What the successful run prints is what it prints.
wait_until() {
    local seconds=$1
    shift
    for ((i = 0; i < seconds * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Prints the id of a shown window whose name is exactly $1; fails when there is none.
window_named() {
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && echo "$id"
}

window_gone() { ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# Gives window $1 the focus; succeeds once it has it.
focus_on() {
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]] && return 0
    xdotool windowfocus "$1" 2>/dev/null || true
    return 1
}

# Without -noreset the server resets each time its last client leaves: the next program would
# start against a server in the middle of its reset.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
# A real X window, whatever the test run chose for the other UI tests.
unset QT_QPA_PLATFORM

# Takes connections on 127.0.0.1:8080 and never answers, until the program beside it has ended.
silent_server='
import os, socket, time
parent = os.getppid()
server = socket.socket()
server.bind(("127.0.0.1", 8080))
server.listen()
while os.getppid() == parent:
    time.sleep(0.1)
'

# Starts the program with an empty home, so that anything it stores shows up there, and a
# session bus of its own, as a desktop gives it: without one, libdbus would launch a bus itself
# and write its address under the home. The bus runs in the program's network namespace, where
# its socket can be reached. With --silent-server, the namespace's loopback is up and the
# silent server listens there.
start_program() {
    local exe=$1 launch=(unshare --net)
    if [[ ${2:-} == --silent-server ]]; then
        launch+=(bash -c 'ip link set lo up && { python3 -c "$1" & } &&
                          exec dbus-run-session -- "$0" --ignored-argument'
                 "$exe" "$silent_server")
    else
        launch+=(dbus-run-session -- "$exe" --ignored-argument)
    fi
    mkdir -p "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"
    XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_CACHE_HOME="$work/home/.cache" "${launch[@]}" &
    program_pid=$!
    pids+=("$program_pid")
    main=$(wait_until 30 window_named "$caption") || fail "no window captioned '$caption'"
    # Keys typed before the window holds the focus would go nowhere.
    wait_until 10 focus_on "$main" || fail "the window never took the focus"
}

# Escape ends the program, which leaves nothing behind in the home folder.
end_with_escape() {
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    # The window is gone before the key is released: that error says nothing.
    xdotool key Escape 2>/dev/null || true
    expect_clean_exit Escape
}

# Ends with status 0, leaving nothing behind in the home folder.
expect_clean_exit() {
    local what=$1
    wait_until 20 process_gone "$program_pid" || fail "$what did not end the program"
    status=0
    wait "$program_pid" || status=$?
    [[ $status -eq 0 ]] || fail "the program ended with status $status"
    stored=$(find "$work/home" -type f | head -n 5)
    [[ -z $stored ]] || fail "the program stored files: $stored"
}

# Clicks GO, which stands 594 pixels left of the window's right edge at scale 1: the name box
# before it grows with the window. The list of matching names may open at any moment while a
# name is typed, and a Tab then only closes it: a click goes through it.
click_go() {
    local width height x y
    read -r width height x y < <(window_geometry "$main")
    xdotool mousemove --window "$main" $((width - 594)) 22 click 1
}

# Types a missing file's name, clicks GO and expects the message box captioned $1; then closes
# each message box the program shows.
go_with_missing_file() {
    local app_name=$1
    xdotool type --delay 5 "$work/missing file.txt"
    click_go
    box=$(wait_until 30 window_named "$app_name") || fail "no message box captioned '$app_name'"
    if [[ -n ${screenshot:-} ]]; then import -window root "$screenshot"; fi
    # The fallback address fails at once here, with a second box of the same caption.
    for ((n = 0; n < 2; n++)); do
        box=$(wait_until 10 window_named "$app_name") || break
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key Return
        wait_until 10 window_gone "$box" || fail "the message box did not close on Return"
    done
    wait_until 1 window_named "$app_name" >/dev/null && fail "a message box stayed open"
    return 0
}

# Prints the width, height, x and y of window $1, as the X server has them.
window_geometry() {
    local WIDTH HEIGHT X Y WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$WIDTH $HEIGHT $X $Y"
}

# The window opens centred at its template's size, tells the window system how small it may
# get and no largest size, and takes a larger size.
check_resizing() {
    local width height x y hints
    read -r width height x y < <(window_geometry "$main")
    [[ "$width $height" == "836 518" ]] || fail "the window opened at ${width}x${height}"
    [[ "$x $y" == "265 125" ]] || fail "the window opened at $x,$y, not centred"
    hints=$(xprop -id "$main" WM_NORMAL_HINTS)
    # The least size at which no control runs into another, well below the opening size.
    grep -q "minimum size: 609 by 198" <<<"$hints" || fail "no least size: $hints"
    if grep -q "maximum size" <<<"$hints"; then fail "the window has a largest size: $hints"; fi
    xdotool windowmove --sync "$main" 0 0 windowsize --sync "$main" 1300 740
    read -r width height x y < <(window_geometry "$main")
    [[ "$width $height" == "1300 740" ]] || fail "the window did not grow: ${width}x${height}"
    import -window root "$outdir/e2e-resized.png"
}

# Prints the x, y, width and height of window $1's frame once a window manager has framed it.
frame_geometry() {
    local extents left right top bottom
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    [[ -n $extents ]] || return 1
    IFS=, read -r left right top bottom <<<"$extents"
    xwininfo -id "$1" | awk -v l="$left" -v r="$right" -v t="$top" -v b="$bottom" '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print x - l, y - t, w + l + r, h + t + b}'
}

# Succeeds when window $1's whole frame lies on the 1366 x 768 screen; prints where it stands.
frame_on_screen() {
    local x y width height
    read -r x y width height < <(frame_geometry "$1") || return 1
    ((x >= 0 && y >= 0 && x + width <= 1366 && y + height <= 768)) || return 1
    echo "${width}x${height} at $x,$y"
}

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Clicks "Voir contenu", drags the mouse over the content box's first row, from its text's left
# edge to past its end, and prints what the primary selection then holds when that is no longer
# "older text". A click while GO's step still runs goes nowhere, as for a person: so each try
# clicks again.
show_and_drag_over_first_row() {
    local primary
    xdotool mousemove --window "$main" 1170 160 click 1
    xdotool mousemove --window "$main" 30 142 mousedown 1 mousemove --window "$main" 400 142 \
        mouseup 1
    primary=$(timeout 5 xclip -o -selection primary) || return 1
    [[ -n $primary && $primary != "older text" ]] && echo "$primary"
}

# Shows a local file's content, selects its first line's words with a mouse drag and expects the
# X server's primary selection to hold them, where a middle click elsewhere pastes from.
select_with_mouse() {
    local first_line="premiere ligne choisie a la souris" primary
    printf '%s\nseconde ligne\n' "$first_line" >"$work/shown.txt"
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool mousemove --window "$main" 60 20 click 1 key ctrl+a BackSpace
    xdotool type --delay 5 "$work/shown.txt"
    click_go
    # Taken by another program, as a middle click would find it.
    echo "older text" | xclip -selection primary -i
    primary=$(wait_until 20 show_and_drag_over_first_row) ||
        fail "a mouse selection left the primary selection as it was"
    [[ ${#primary} -ge 20 && $first_line == *"$primary" ]] ||
        fail "the primary selection holds '$primary', not the selected words"
    import -window root "$outdir/e2e-selection.png"
}

start_program "$program"
if [[ $mode == --smoke ]]; then
    end_with_escape
    echo "ok: window shown, Escape ended the program"
    exit 0
fi

mkdir -p "$outdir"
check_resizing
echo "ok: the window opened centred at its size and grew to 1300x740"
screenshot="$outdir/e2e-message-box.png"
app_name=$(basename "$program")
app_name=${app_name%.*}
go_with_missing_file "$app_name"
import -window root "$outdir/e2e-main-window.png"
select_with_mouse
echo "ok: a mouse selection in the content box set the primary selection"
end_with_escape
echo "ok: '$caption' shown, message box captioned '$app_name', Escape ended it"

# A copy of the program under another name captions its message boxes with that name.
cp "$program" "$work/Other"
screenshot=""
start_program "$work/Other"
go_with_missing_file "Other"
end_with_escape
echo "ok: a copy named Other captions its message boxes 'Other'"

# At twice the scale, and at one and a half, the template is larger than the screen: the window
# opens at the room the screen leaves, and once a window manager has framed it, its whole frame
# is on the screen.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
pids+=("$wm_pid")
wait_until 10 wm_ready ||
    fail "the window manager did not start: $(cat "$work/openbox.log")"
for scale in 2 1.5; do
    export QT_SCALE_FACTOR=$scale
    start_program "$program"
    frame=$(wait_until 10 frame_on_screen "$main") ||
        fail "at scale $scale the frame stands past the screen: $(frame_geometry "$main")"
    import -window root "$outdir/e2e-scale-$scale.png"
    if [[ $scale == 2 ]]; then
        # The window manager holds the window to its least size, twice 609 x 198 here.
        xdotool windowsize --sync "$main" 100 50
        read -r width height x y < <(window_geometry "$main")
        [[ "$width $height" == "1218 396" ]] || fail "the least size at scale 2 is ${width}x${height}"
        import -window root "$outdir/e2e-least.png"
    fi
    end_with_escape
    echo "ok: at scale $scale the framed window fits the screen ($frame)"
done
unset QT_SCALE_FACTOR
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null || true

# The close box while a GO waits on a server that never answers, its progress window up:
# the step is cancelled and the program ends.
start_program "$program" --silent-server
xdotool type --delay 5 "http://127.0.0.1:8080/"
click_go
wait_until 30 window_named "$app_name" >/dev/null || fail "no progress window while the GO waits"
python3 "$(dirname "$0")/close_window.py" "$main" || fail "the close request was not sent"
expect_clean_exit "a close request during a step"
echo "ok: a close request while a step waits, its progress up, ended the program"
