# Sourced by the install and build scripts: one line per step on the terminal, the tools' whole
# output in a log file. The sourcing script sets tag (its name), log (an absolute path) and run_as
# (what each logged command runs under: nothing, sudo, or sudo -u USER -H).

say() { echo "$tag: $*"; }

# Runs a command with its output in the log; on failure shows the log's end and exits.
logged() {
    if ! "${run_as[@]}" "$@" >>"$log" 2>&1 </dev/null; then
        say "failed: $*" >&2
        tail -n 40 "$log" >&2
        say "the whole log: $log" >&2
        exit 1
    fi
}
