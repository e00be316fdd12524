# What build-wheel and freeze-host share, sourced by both with the script's
# name (`source scripts/step-log.sh NAME`): one-line messages under that name,
# the options both take, and run_step, which keeps each step's output in the
# log. The script sets ROOT, LOG and DIST (the default folder) first.

STEP_NAME="$1"
VERBOSE=0

fail() { echo "$STEP_NAME: $*" >&2; exit 1; }
note() { echo "$STEP_NAME: $*" >&2; }

# common_option ARGS...: takes --dist DIR, --dist=DIR, --verbose or --help from
# the front of ARGS; TAKEN is how many words it used (0: none of these).
common_option() {
    TAKEN=0
    case "$1" in
        --dist) [ $# -ge 2 ] || fail "--dist needs a folder"; DIST="$2"; TAKEN=2 ;;
        --dist=*) DIST="${1#--dist=}"; TAKEN=1 ;;
        --verbose|-v) VERBOSE=1; TAKEN=1 ;;
        -h|--help) sed -n '2,/^set -/{/^set -/d; s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    esac
}

# After the options: DIST as an absolute path, whatever the working folder
# becomes later.
dist_absolute() {
    [ -n "$DIST" ] || fail "--dist needs a folder"
    case "$DIST" in /*) ;; *) DIST="$PWD/$DIST" ;; esac
}

# run_step WHAT COMMAND...: the command's output goes to the log; with --verbose
# to the terminal too. A failure stops the script with one line naming the log.
run_step() {
    local what="$1"; shift
    if [ "$VERBOSE" = 1 ]; then
        "$@" 2>&1 | tee -a "$LOG"
        [ "${PIPESTATUS[0]}" -eq 0 ] || fail "$what failed; its output is in ${LOG#"$ROOT"/}"
    else
        "$@" >>"$LOG" 2>&1 || fail "$what failed; its output is in ${LOG#"$ROOT"/}"
    fi
}
