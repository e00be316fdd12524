# Finding a CPython of a given version (3.12 unless told): $PYTHON, pythonX.Y
# on PATH, or pyenv's X.Y. Sourced by setup.sh and build-wheel;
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
