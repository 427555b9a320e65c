#!/bin/sh
# The three windowed tools under a real X server (Xvfb with the openbox
# window manager), driven by key events with xdotool as a user would, each
# to its end: the status must be 0 within a few seconds.
#
#   wifisetup    the WPS way from the keyboard, to Finish on its result screen
#   removaltool  the window manager's close key (Alt+F4), then Return on the
#                question
#   printmonitor a status sent through its test channel opens the status
#                window, Alt+F4 hides it (the monitor goes on), SIGTERM (what
#                the session's end sends) ends it
#
# Usage: xvfb_tools_test.sh WIFISETUP REMOVALTOOL PRINTMONITOR PRINTMONITOR_NOTE
#                           INFOMODULE PRODUCT_CFG RESOURCES PRODUCT_ROOT
# Exits 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -u

wifisetup=$1 removaltool=$2 printmonitor=$3 note=$4 infomodule=$5 cfg=$6 resources=$7
product=$8

for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/xvfb-tools.XXXXXX) || exit 1
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# In a sanitizer build: the system's bus and font libraries keep caches for
# the life of the process; their leak reports are not the tools'.
printf 'leak:libdbus-1.so\nleak:libfontconfig.so\n' >"$work/lsan.supp"
LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS

# A free display: Xvfb writes the number it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
exec 3>&-
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 0.5

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# Waits up to $2 tenths of a second for process $1 to end; its status in $status.
wait_end() {
    n=0
    while kill -0 "$1" 2>/dev/null && [ $n -lt "$2" ]; do sleep 0.1; n=$((n + 1)); done
    if kill -0 "$1" 2>/dev/null; then
        kill -KILL "$1" 2>/dev/null
        wait "$1" 2>/dev/null
        status=timeout
    else
        wait "$1"
        status=$?
    fi
}

# Each tool has its own root: its logs, its runtime folder, its settings.
tool_root() {
    r="$work/$1"
    mkdir -p "$r/home"
    echo "$r"
}

# The window of process $1 once it shows one (up to 10 s), activated, in $win.
window_of() {
    win=$(timeout 10 sh -c "xdotool search --sync --onlyvisible --pid $1" | head -n 1)
    [ -n "$win" ] || return 1
    xdotool windowactivate --sync "$win" 2>/dev/null
    sleep 0.3
}

# drive NAME PROGRAM KEY...: starts the tool in a root of its own, presses
# the keys in its window, and wants it ended with 0 within 5 s.
drive() {
    name=$1 program=$2
    shift 2
    root=$(tool_root "$name")
    VX_ROOT=$root CUPS_SERVER=127.0.0.1:1 LANG=en_US.UTF-8 "$program" >"$root/out.log" 2>&1 &
    pid=$!
    if ! window_of $pid; then
        fail "$name showed no window"
        cat "$root/out.log"
        kill $pid 2>/dev/null
        return
    fi
    xdotool key --delay 300 "$@"
    wait_end $pid 50
    [ "$status" = 0 ] || { fail "$name ended with $status"; cat "$root/out.log"; }
}

# wifisetup: Tab to the WPS tile, Space chooses it, Return: Next, Next,
# Next; Space chooses the success tile, Return: Finish.
drive wifisetup "$wifisetup" Tab space Return Return Return space Return
# removaltool: the window manager's close key, then the question's default.
drive removaltool "$removaltool" alt+F4 Return

# ---- printmonitor: its status window, then the session's end
root=$(tool_root printmonitor)
modules="$root$product/ProductModules"
mkdir -p "$modules" "$root/etc/varnix" "$root/notify"
cp "$cfg" "$modules/product.cfg"
cp -R "$resources" "$modules/"
cp "$infomodule" "$modules/"
key=0123456789abcdef0123456789abcdef
iv=fedcba9876543210
if [ "$(id -u)" = 0 ]; then
    # The test channel opens only for settings that root owns.
    printf 'TestChannelKey = %s\nTestChannelIV = %s\n' "$key" "$iv" >"$root/etc/varnix/printmonitor.conf"
    chmod 0644 "$root/etc/varnix/printmonitor.conf"
fi
VX_ROOT=$root VX_NOTIFY_DIR=$root/notify CUPS_SERVER=127.0.0.1:1 LANG=en_US.UTF-8 \
    "$printmonitor" >"$root/out.log" 2>&1 &
pid=$!
sleep 1
kill -0 $pid 2>/dev/null || { fail "printmonitor did not stay"; cat "$root/out.log"; }
if [ "$(id -u)" = 0 ]; then
    VX_ROOT=$root VX_NOTIFY_DIR=$root/notify "$note" "$key" "$iv" \
        '{"device_name":"KS785N","printer_status":3,"k_toner_remain":40,"status_list":[{"status_id":"0x30201001","seq":0}]}'
    if ! window_of $pid; then
        fail "printmonitor showed no status window"
        cat "$root/out.log"
    else
        xdotool key alt+F4
        sleep 0.5
        xdotool search --onlyvisible --pid $pid >/dev/null 2>&1 &&
            fail "printmonitor's status window stayed after Alt+F4"
        kill -0 $pid 2>/dev/null || fail "closing the status window ended printmonitor"
    fi
fi
kill -TERM $pid 2>/dev/null
wait_end $pid 50
[ "$status" = 0 ] || { fail "printmonitor ended with $status on SIGTERM"; cat "$root/out.log"; }

[ $failed = 0 ] && echo "all three tools ended with status 0"
exit $failed
