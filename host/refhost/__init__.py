"""Internals of the reference host, by folder: table/ (the simulated table, its clock and chips),
storage/ (records, mail, charts and the settings file), jobs/ (install, play, plan, history) and
web/ (the host page as a local web application). job.py holds what every job shares; cli.py, the
command line, sits on top, and nothing imports it back.

The top-level modules Spindrel, Quantara and Veltrace are the faces the strategy engine imports;
everything behind them lives here, one concern per module.
"""
