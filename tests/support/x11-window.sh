# Finding an application's top-level window on an X display (virtual-display.sh starts one), for
# the tests that start a program and look at its window: the standalone application on Linux, and
# programs run under Wine, whose windows are X windows too. Source it; it needs xwininfo
# (x11-utils).
#
# An application may create, destroy and replace its windows while it starts: JUCE puts a window
# on the desktop while it constructs it, and makes a new desktop window whenever the window's
# style flags change, so the first window with the right title can be a 128 x 128 one that is
# gone a moment later. Nothing here holds on to a window id between polls: each poll looks again
# at every window on the display.

# x11_find_window [--owner PID] TITLE MIN_WIDTH MIN_HEIGHT MAX_WIDTH MAX_HEIGHT
# Prints "ID WIDTH HEIGHT" of a viewable window titled exactly TITLE whose size lies within those
# bounds, and returns 0; returns 1 when there is none at this moment. With --owner, only a window
# of the process PID counts (its _NET_WM_PID, which JUCE and Wine set): for several applications
# on one display.
x11_find_window() {
    local owner=""
    if [[ "$1" == "--owner" ]]; then
        owner="$2"
        shift 2
    fi
    local title="$1" min_width="$2" min_height="$3" max_width="$4" max_height="$5"
    local id info state width height
    while read -r id; do
        # The window may have gone between the listing and this question: then it is not it.
        info=$(xwininfo -id "${id}" 2>/dev/null) || continue
        read -r state width height < <(awk '/Map State:/ {s = $3} /^ *Width:/ {w = $2}
                                            /^ *Height:/ {h = $2} END {print s, w, h}' <<<"${info}")
        if [[ "${state}" == "IsViewable" ]] && ((width >= min_width && height >= min_height &&
            width <= max_width && height <= max_height)); then
            if [[ -n "${owner}" ]] &&
                [[ "$(xprop -id "${id}" _NET_WM_PID 2>/dev/null)" != *" = ${owner}" ]]; then
                continue
            fi
            echo "${id} ${width} ${height}"
            return 0
        fi
    done < <(xwininfo -root -tree 2>/dev/null | awk -v title="\"${title}\":" 'index($0, " " title " ") {print $1}')
    return 1
}

# x11_wait_for_window [--owned] SECONDS PID TITLE MIN_WIDTH MIN_HEIGHT MAX_WIDTH MAX_HEIGHT
# Polls x11_find_window with the last arguments (with --owned, for a window of the process PID
# only) until it finds the window (prints it as x11_find_window does, returns 0), SECONDS pass
# (returns 1), or the process PID has ended (returns 2). On failure it prints the windows with
# that title that it saw last, with their sizes, to stderr.
x11_wait_for_window() {
    local owner=()
    if [[ "$1" == "--owned" ]]; then
        owner=(--owner "$3")
        shift
    fi
    local seconds="$1" pid="$2" title="$3"
    shift 2
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        x11_find_window "${owner[@]}" "$@" && return 0
        if ! kill -0 "${pid}" 2>/dev/null; then
            echo "process ${pid} ended before showing a \"${title}\" window" >&2
            return 2
        fi
        sleep 0.1
    done
    echo "no viewable \"${title}\" window ${owner[*]:+of process ${pid} }of the size asked for (${*:2}) after ${seconds} s; windows of that title:" >&2
    xwininfo -root -tree 2>/dev/null | grep -F "\"${title}\":" >&2 || echo "    (none)" >&2
    return 1
}
