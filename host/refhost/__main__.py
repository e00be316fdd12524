"""python -m refhost: install the strategy, play a session on the simulated table, plan."""
import sys

try:
    from .cli import main
except KeyboardInterrupt:
    # Ctrl-C while the host's modules are still loading: nothing has been done yet.
    print("refhost: interrupted", file=sys.stderr)
    raise SystemExit(130) from None

raise SystemExit(main())
