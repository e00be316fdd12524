"""Helpers of the reference host's tests: the table under test."""

CASINO, TABLE = "Evolution", "Lightning"
