# shellcheck shell=bash
# Shared by the Ardour scripts: a private home with the bundle scanned into Ardour's plug-in cache.
# Sets work (removed on exit) and HOME. Usage: . ardour-setup.sh; setup_private_home BUNDLE
ardour_libdir=/usr/lib/ardour7

setup_private_home() {
    local bundle=$1
    # A private home keeps Ardour's plug-in cache and settings away from the user's.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export HOME=$work
    mkdir -p "$HOME/.vst3"
    cp -R "$bundle" "$HOME/.vst3/"
    # Ardour skips a bundle whose time is not older than its cache entry (whole seconds).
    find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +
    LD_LIBRARY_PATH=$ardour_libdir timeout 120 "$ardour_libdir/ardour-vst3-scanner" -q -f "$HOME/.vst3/Quendrix.vst3"
}

# Runs one Lua session script; prints its result lines and fails on an error line.
run_lua() {
    local out
    out=$(timeout 120 ardour7-lua "$@" 2>&1) || { echo "$out"; return 1; }
    echo "$out" | grep -E '^(Error|created|restored|played)' || true
    ! echo "$out" | grep -q '^Error'
}
