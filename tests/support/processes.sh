# Sourced by the test scripts that start an application and end it.
#   reap PID   waits up to 10 s for that child of the shell to end, kills it after that, and sets
#              reaped_status to its exit status (137 where it had to be killed)
reap() {
    local waited=0
    while kill -0 "$1" 2>/dev/null && ((waited < 100)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$1" 2>/dev/null
    reaped_status=0
    wait "$1" || reaped_status=$?
}
