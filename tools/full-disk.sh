# Sourced by the scripts that make something large (a build, a Wine
# prefix, a Debian root): a step that failed on a full disk is then named
# for the folder that filled, rather than by what the failing program said
# of it (wineboot: "copy error 112", and a status; a compiler: a cut file).

# Whether DIR's file system is full: a MiB cannot be written there, or
# the failed step's output LOG holds the system's own word for it (a
# compiler that ran out of room deletes what it was writing, so room may
# be back by the time anyone looks).
disk_full() {   # disk_full DIR [LOG]
    local probe
    [ -z "${2:-}" ] || ! grep -qs 'No space left on device' "$2" || return 0
    probe=$(mktemp "$1/.room.XXXXXX" 2>/dev/null) || return 0
    if head -c 1048576 /dev/zero 2>/dev/null >"$probe"; then
        rm -f "$probe"
        return 1
    fi
    rm -f "$probe"
}

# When DIR's file system is full, prints what to say of it and succeeds.
full_disk_says() {   # full_disk_says DIR [LOG]
    disk_full "$@" || return 1
    echo "no space left on device in $1 ($(df -h --output=size "$1" | awk 'NR == 2 { print $1 }') in all)." \
         "Make room there, then run again"
}
