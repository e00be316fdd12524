"""Internals of the reference host: the simulated table, its clock, chips, records, mail and charts.

The top-level modules Spindrel, Quantara and Veltrace are the faces the strategy engine imports;
everything behind them lives here, one concern per module.
"""
