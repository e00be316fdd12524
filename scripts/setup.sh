#!/usr/bin/env bash
# Brings a machine to the point where the project runs: Debian packages,
# Python 3.12, the .venv with the dependencies, and the extension modules as
# the release wheel (scripts/build-wheel) installed into it. Re-running is
# quick when nothing changed. Sourced by the scripts that run something
# (run-main, run-tests, run-web, run-sanitized-tests, freeze-host);
# `setup.sh tests` also prepares what the tests need, `setup.sh screen` what a
# screen session needs (Chromium).
# TOLLGRAVE_PYTHON=3.13 does the same with CPython 3.13 in .venv-3.13.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PURPOSE="${1:-main}"
PY_VERSION="${TOLLGRAVE_PYTHON:-3.12}"
case "$PY_VERSION" in
    3.12) VENV="$ROOT/.venv" ;;
    3.13) VENV="$ROOT/.venv-3.13" ;;
    *) printf '[setup] TOLLGRAVE_PYTHON=%s: only 3.12 and 3.13 are supported\n' "$PY_VERSION" >&2; exit 1 ;;
esac

say() { printf '[setup] %s\n' "$*" >&2; }

source "$ROOT/scripts/find-python.sh"

# ---- Debian packages ----
missing=()
command -v Xvfb >/dev/null 2>&1 || missing+=(xvfb)
command -v xauth >/dev/null 2>&1 || missing+=(xauth)
if [ "$PURPOSE" = tests ] || [ "$PURPOSE" = screen ]; then
    # The table page of a screen session shows in Chromium; the tests drive it too.
    command -v chromium >/dev/null 2>&1 || missing+=(chromium)
fi
if [ "$PURPOSE" = tests ]; then
    command -v chromedriver >/dev/null 2>&1 || missing+=(chromium-driver)
fi
PY="$(find_python "$PY_VERSION" || true)"
if [ -z "$PY" ]; then
    say "no Python $PY_VERSION found (set PYTHON, put python$PY_VERSION on PATH, or install one with pyenv)"
    exit 1
fi
# Tk for tkinter, which the engine imports at load.
"$PY" -c 'import tkinter' 2>/dev/null || missing+=(tk libtk8.6 libtcl8.6)

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        say "installing Debian packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null
        apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        say "missing system packages; run as root:"
        echo "  apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

# ---- virtual environment ----
if [ ! -x "$VENV/bin/python" ] || ! is_python "$VENV/bin/python" "$PY_VERSION"; then
    say "creating ${VENV#"$ROOT"/} with $PY"
    rm -rf "$VENV"
    "$PY" -m venv "$VENV"
fi
PIP=("$VENV/bin/python" -m pip --disable-pip-version-check -q)

stamp_of() { cat "$@" 2>/dev/null | sha256sum | cut -d' ' -f1; }

# The dependencies are those pyproject.toml names (the build's, the modules', the tests' group)
# and those of the reference host's host/pyproject.toml, which installs the host itself into
# .venv in development mode: refhost, Spindrel, Quantara and Veltrace import from host/ as they
# stand, so only a change to a pyproject.toml reinstalls.
deps_stamp="$(stamp_of "$ROOT/pyproject.toml" "$ROOT/host/pyproject.toml")"
if [ "$(cat "$VENV/.deps-stamp" 2>/dev/null)" != "$deps_stamp" ] \
    || ! "$VENV/bin/python" -c 'import importlib.util as u, sys; sys.exit(u.find_spec("refhost") is None)' 2>/dev/null; then
    say "installing Python packages"
    log="$(mktemp)"
    if ! { "$VENV/bin/python" - "$ROOT/pyproject.toml" >"$log.req" <<'PY'
import sys, tomllib
with open(sys.argv[1], "rb") as f:
    project = tomllib.load(f)
for requirement in (project["build-system"]["requires"] + ["cmake", "ninja"]
                    + project["project"]["dependencies"]
                    + project["dependency-groups"]["test"]):
    print(requirement)
PY
        } || ! "${PIP[@]}" install -r "$log.req" -e "$ROOT/host" >"$log" 2>&1; then
        grep -v 'is ignored' "$log" >&2
        say "Python packages failed to install"
        exit 1
    fi
    rm -f "$log" "$log.req"
    echo "$deps_stamp" > "$VENV/.deps-stamp"
fi

# ---- build and install the modules: the release wheel ----
build_stamp="$(cd "$ROOT" && find pyproject.toml CMakeLists.txt LICENSE core common strategy_engine installer odds \
    pyinstaller_hooks scripts/build-wheel scripts/check-wheel.py scripts/find-python.sh -type f -print0 \
    2>/dev/null | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)"
if [ "$(cat "$VENV/.build-stamp" 2>/dev/null)" != "$build_stamp" ] \
    || ! "$VENV/bin/python" -c 'import importlib.util as u, sys; sys.exit(u.find_spec("Tollgrave") is None)'; then
    say "building the Tollgrave wheel for Python $PY_VERSION and installing it"
    ABI="cp${PY_VERSION/./}"
    RELEASE="$ROOT/build/release-wheels/$PY_VERSION"   # this build's wheel alone
    rm -rf "$RELEASE"
    log="$(mktemp)"
    if ! flock /tmp/tollgrave-build.lock "$ROOT/scripts/build-wheel" --python "$PY" --dist "$RELEASE" \
            >"$log" 2>&1 \
        || ! "${PIP[@]}" install --no-deps --force-reinstall "$RELEASE"/tollgrave-*-"$ABI-$ABI"-*.whl \
            >>"$log" 2>&1; then
        grep -v 'is ignored' "$log" >&2
        # The build's own log, else the tools' (build-wheel names the one in its last line).
        for wheel_log in "$ROOT/build/wheel-$ABI.log" "$ROOT/build/build-wheel.log"; do
            if [ -s "$wheel_log" ]; then tail -n 30 "$wheel_log" >&2; break; fi
        done
        say "the build failed"
        exit 1
    fi
    rm -f "$log"
    echo "$build_stamp" > "$VENV/.build-stamp"
fi

export PATH="$VENV/bin:$PATH"

# Runs a command with a display, the user's or a virtual one, and ends with it: a TERM or HUP to
# this script is handed to the command as a Ctrl-C (the host's jobs, its server and the tests all
# clean up on one; a second signal goes on as a TERM), as is a Ctrl-C sent to this script alone,
# and the script waits for the command, so nothing it started outlives it. Exits with the
# command's status.
#
# Without a display, the script starts its own Xvfb (24 bits: Pillow's grab needs them) on a free
# display, with a cookie of its own for it, and ends it, and waits for it,
# once the command has ended. xvfb-run is not used: its shell dies of a signal without passing it
# on, and its clean-up, failing on a busy machine, exits 5 before it ends its Xvfb. The command
# runs in the background, notes its own pid, and takes Ctrl-C again (a background job of a
# script starts with it ignored): the signal goes to the command alone. The command stays in the
# terminal's process group, so it reads the terminal (a debugger's prompt) and the terminal's own
# Ctrl-C reaches it directly.
with_display() {
    local pid_file
    pid_file="$(mktemp)"
    local note=("$VENV/bin/python" -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
with open(sys.argv[1], "w") as f:
    f.write(str(os.getpid()))
os.execvp(sys.argv[2], sys.argv[2:])' "$pid_file")
    local xdir="" xvfb=""
    if [ -z "${DISPLAY:-}" ]; then
        xdir="$(mktemp -d)"
        _start_xvfb "$xdir" || { rm -rf "$xdir" "$pid_file"; return 1; }
        xvfb="$_WD_XVFB"
    fi
    # <&0: the script's input, which a background job would otherwise lose to /dev/null.
    if [ -n "$xdir" ]; then
        DISPLAY=":$(cat "$xdir/display")" XAUTHORITY="$xdir/Xauthority" "${note[@]}" "$@" <&0 &
    else
        "${note[@]}" "$@" <&0 &
    fi
    _WD_RUNNER=$!
    _WD_PID_FILE="$pid_file"
    _WD_SIGNALS=0
    trap '_with_display_pass_on INT' INT
    trap '_with_display_pass_on TERM' TERM
    trap '_with_display_pass_on HUP' HUP
    local status=0
    while :; do
        status=0
        wait "$_WD_RUNNER" || status=$?
        # A status past 128 with the runner still there is a signal that came to this script.
        kill -0 "$_WD_RUNNER" 2>/dev/null || break
    done
    trap - INT TERM HUP
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$pid_file" ${xdir:+"$xdir"}
    return "$status"
}

# Starts Xvfb on the first free display, with a cookie of its own for it, and waits until it
# takes connections: its number is then in $1/display and its pid in _WD_XVFB. Another Xvfb
# that takes the same number first makes it try the next.
_start_xvfb() {
    local dir="$1" n=0 tries
    while [ "$n" -lt 1000 ]; do
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        rm -f "$dir/Xauthority" "$dir/display"
        touch "$dir/Xauthority"
        xauth -q -f "$dir/Xauthority" add ":$n" MIT-MAGIC-COOKIE-1 "$(mcookie)" 2>/dev/null || return 1
        # -displayfd writes the number once the server is ready.
        Xvfb ":$n" -displayfd 3 -auth "$dir/Xauthority" -nolisten tcp -screen 0 1280x1024x24 \
            3>"$dir/display" </dev/null >"$dir/log" 2>&1 &
        _WD_XVFB=$!
        tries=0
        while ! grep -q '[0-9]' "$dir/display" 2>/dev/null; do
            kill -0 "$_WD_XVFB" 2>/dev/null || break
            if [ "$tries" -ge 300 ]; then
                kill "$_WD_XVFB" 2>/dev/null || true
                break
            fi
            sleep 0.05
            tries=$((tries + 1))
        done
        if grep -q '[0-9]' "$dir/display" 2>/dev/null; then
            return 0
        fi
        wait "$_WD_XVFB" 2>/dev/null || true
        n=$((n + 1))
    done
    say "Xvfb did not start: $(tail -n 3 "$dir/log" 2>/dev/null)"
    return 1
}

_with_display_pass_on() {
    local pid="" tries=0
    if [ "$1" = INT ] && [ "$(ps -o tpgid= -p $$ | tr -d ' ')" = "$(ps -o pgid= -p $$ | tr -d ' ')" ]; then
        # The terminal's Ctrl-C: it has reached the command already.
        return
    fi
    # The command may not have noted its pid yet: it is a moment away.
    while [ -z "$pid" ] && [ "$tries" -lt 50 ] && kill -0 "$_WD_RUNNER" 2>/dev/null; do
        pid="$(cat "$_WD_PID_FILE" 2>/dev/null || true)"
        [ -n "$pid" ] || { sleep 0.1; tries=$((tries + 1)); }
    done
    _WD_SIGNALS=$((_WD_SIGNALS + 1))
    local sig=INT
    [ "$_WD_SIGNALS" -eq 1 ] || sig=TERM
    if [ -n "$pid" ]; then
        kill -s "$sig" "$pid" 2>/dev/null || true
    else
        kill -s "$sig" "$_WD_RUNNER" 2>/dev/null || true
    fi
}
