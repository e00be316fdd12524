"""python -m refhost: install the strategy, play a session on the simulated table, plan."""
from .cli import main

raise SystemExit(main())
