"""The tables the reference host knows: chips, limits and the base units it offers for each."""
from dataclasses import dataclass, replace


@dataclass(frozen=True)
class TableSpec:
    casino: str
    name: str
    chips: tuple
    min_bet: float
    table_max: float
    street_limit: float
    base_units: tuple
    currency: str = "EUR"
    # Round timing in seconds: betting open long enough for a full placement of many chips
    # (0.1 s per street click, 0.21 s per double press), then the wheel spins.
    betting_window: float = 15.0
    spin_time: float = 5.0
    # The longest can_I_bet waits for betting to open before it reports the table as stalled.
    max_wait: float = 60.0
    history_length: int = 100


_KNOWN = {}


def register(spec):
    """Add or replace a named table."""
    _KNOWN[(spec.casino, spec.name)] = spec
    return spec


register(TableSpec(
    casino="Evolution", name="Lightning",
    chips=(0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000),
    min_bet=0.2, table_max=10000, street_limit=1000,
    base_units=(0.2, 0.5, 1, 2, 5),
))
register(TableSpec(
    casino="Evolution", name="Auto",
    chips=(0.1, 0.5, 1, 5, 10, 25, 100, 500),
    min_bet=0.1, table_max=5000, street_limit=500,
    base_units=(0.1, 0.5, 1, 5),
))
register(TableSpec(
    casino="Evolution", name="Immersive",
    chips=(0.5, 1, 2.5, 5, 25, 125, 500),
    min_bet=0.5, table_max=12500, street_limit=1250,
    base_units=(0.5, 1, 2.5, 5),
))


def known_tables():
    """(casino, table) pairs of the named tables, in the order they were defined."""
    return list(_KNOWN)


def is_known(casino, table):
    return (casino, table) in _KNOWN


def spec_for(casino, table):
    """The named table, or a table with the first named table's chips under the given names."""
    spec = _KNOWN.get((casino, table))
    if spec is not None:
        return spec
    template = next(iter(_KNOWN.values()))
    return replace(template, casino=casino, name=table)
