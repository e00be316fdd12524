"""The reference host as one program, `python -m refhost` frozen by scripts/freeze-host."""
import sys

try:
    from refhost.cli import main
except KeyboardInterrupt:
    # Ctrl-C while the host's modules are still loading: nothing has been done yet.
    print("refhost: interrupted", file=sys.stderr)
    raise SystemExit(130) from None


def _plugins():
    # Never called. refhost imports the strategy's modules by name when their step comes
    # (the installer's import is the install); naming them here lets a freezer's import
    # analysis find them, and their own hooks bring in what they import.
    import Add_strategy_Tollgrave  # noqa: F401
    import Tollgrave  # noqa: F401
    import tollgrave_odds  # noqa: F401


if __name__ == "__main__":
    sys.exit(main())
