# Finding a Python 3.12: $PYTHON, python3.12 on PATH, or pyenv's 3.12.
# Sourced by setup.sh and build-wheel; `find_python` prints its path or fails.

is_python312() { "$1" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; }

find_python() {
    local candidate
    if [ -n "${PYTHON:-}" ]; then
        if is_python312 "$PYTHON"; then echo "$PYTHON"; return; fi
        echo "PYTHON=$PYTHON is not a Python 3.12; looking further" >&2
    fi
    if candidate="$(command -v python3.12 2>/dev/null)" && is_python312 "$candidate"; then
        echo "$candidate"; return
    fi
    local roots=()
    command -v pyenv >/dev/null 2>&1 && roots+=("$(pyenv root)")
    roots+=("${PYENV_ROOT:-$HOME/.pyenv}")
    for root in "${roots[@]}"; do
        for candidate in "$root"/versions/3.12*/bin/python3.12; do
            if [ -x "$candidate" ] && is_python312 "$candidate"; then echo "$candidate"; return; fi
        done
    done
    return 1
}
