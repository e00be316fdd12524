# Finding a CPython of a given version (3.12 unless told): $PYTHON, pythonX.Y
# on PATH, or pyenv's X.Y. Sourced by setup.sh, build-wheel and wheelhouse;
# `find_python [X.Y]` prints its path or fails.

# is_python PATH [X.Y]: whether PATH runs CPython X.Y.
is_python() {
    local want="${2:-3.12}"
    "$1" -c "import sys; sys.exit(sys.implementation.name != 'cpython' or '%d.%d' % sys.version_info[:2] != '$want')" \
        2>/dev/null
}

find_python() {
    local want="${1:-3.12}" candidate
    if [ -n "${PYTHON:-}" ]; then
        if is_python "$PYTHON" "$want"; then echo "$PYTHON"; return; fi
        echo "PYTHON=$PYTHON is not a Python $want; looking further" >&2
    fi
    if candidate="$(command -v "python$want" 2>/dev/null)" && is_python "$candidate" "$want"; then
        echo "$candidate"; return
    fi
    local roots=()
    command -v pyenv >/dev/null 2>&1 && roots+=("$(pyenv root)")
    roots+=("${PYENV_ROOT:-$HOME/.pyenv}")
    for root in "${roots[@]}"; do
        for candidate in "$root"/versions/"$want"*/bin/"python$want"; do
            if [ -x "$candidate" ] && is_python "$candidate" "$want"; then echo "$candidate"; return; fi
        done
    done
    return 1
}

# pick_pythons [X.Y|PATH]...: sets PYTHONS to the CPythons 3.12 and 3.13 named,
# by version or path, or to every one found when none is named. Stops the
# script with `fail` (step-log.sh) when one named is not there or not one.
pick_pythons() {
    PYTHONS=()
    local named found version
    for named in "$@"; do
        case "$named" in
            3.12|3.13) found="$(find_python "$named")" || fail "no Python $named found"
                       PYTHONS+=("$found") ;;
            *) { is_python "$named" 3.12 || is_python "$named" 3.13; } \
                   || fail "$named is not a CPython 3.12 or 3.13"
               PYTHONS+=("$named") ;;
        esac
    done
    if [ $# -eq 0 ]; then
        for version in 3.12 3.13; do
            found="$(find_python "$version" 2>/dev/null)" && PYTHONS+=("$found")
        done
        [ ${#PYTHONS[@]} -gt 0 ] || fail "no Python 3.12 or 3.13 found (set PYTHON, put python3.12" \
            "on PATH, or install one with pyenv)"
    fi
}
