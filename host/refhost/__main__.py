"""python -m refhost: install the strategy, play a session on the simulated table, plan."""
import sys

if sys.argv[1:2] == ["check-host"]:
    # Before the command line, which imports the host modules: the check imports them itself,
    # so that one that fails to load is told as a finding.
    from .jobs.check_host import main as check_host
    raise SystemExit(check_host(sys.argv[2:]))

try:
    from .cli import main
except KeyboardInterrupt:
    # Ctrl-C while the host's modules are still loading: nothing has been done yet.
    print("refhost: interrupted", file=sys.stderr)
    raise SystemExit(130) from None

raise SystemExit(main())
