"""Reference host module (placeholder until the table lands)."""
