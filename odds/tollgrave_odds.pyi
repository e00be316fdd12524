import sys
from typing import Any, Final, Protocol, final

if sys.version_info >= (3, 13):
    from typing import Self

RUNS_PER_ESTIMATE: Final[int]
LARGEST_AMOUNT: Final[int]
DEFAULT_MAX_STATES: Final[int]

class StateLimitError(ValueError):
    """A solve reached more states than its max_states allows."""

class SolveCancelled(Exception):
    """A solve stopped early because its cancel flag was set."""

@final
class SimulatorOdds(tuple[float, float, int]):
    """Exact odds of one Tollgrave_Simulator session on a fair 37-pocket wheel."""
    __match_args__: Final = ("win", "expected_spins", "states")
    if sys.version_info >= (3, 13):
        def __replace__(self, **changes: Any) -> Self: ...
    n_fields: Final[int]
    n_sequence_fields: Final[int]
    n_unnamed_fields: Final[int]
    @property
    def win(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def states(self) -> int: ...

@final
class SessionOdds(tuple[float, float, float, float, float, float, int]):
    """Exact odds of a live session's ledger on a fair 37-pocket wheel."""
    __match_args__: Final = ("won", "lost", "table_limit", "tied", "expected_bets",
                             "expected_balance", "states")
    if sys.version_info >= (3, 13):
        def __replace__(self, **changes: Any) -> Self: ...
    n_fields: Final[int]
    n_sequence_fields: Final[int]
    n_unnamed_fields: Final[int]
    @property
    def won(self) -> float: ...
    @property
    def lost(self) -> float: ...
    @property
    def table_limit(self) -> float: ...
    @property
    def tied(self) -> float: ...
    @property
    def expected_bets(self) -> float: ...
    @property
    def expected_balance(self) -> float: ...
    @property
    def states(self) -> int: ...
    @property
    def final_balances(self) -> list[tuple[float, float]]: ...
    @property
    def dropped(self) -> float: ...

def simulator_odds(base_unit: int | float, initial_balance: int | float, goal: int | float,
                   max_loss: int | float, *, max_states: int = 20000000) -> SimulatorOdds: ...
def session_odds(base_unit: int | float, initial_balance: int | float, goal: int | float,
                 max_loss: int | float, progression: list[int], max_street_stake: int | float, *,
                 max_states: int = 20000000, drop_below: float = 0.0,
                 start: tuple[int | float, int | float, int] | None = None) -> SessionOdds: ...

@final
class CeilingOdds(tuple[float, float, int]):
    """The best chance of reaching the goal that any sequence of nine-street bets has."""
    __match_args__: Final = ("chance", "first_bet_per_street", "states")
    if sys.version_info >= (3, 13):
        def __replace__(self, **changes: Any) -> Self: ...
    n_fields: Final[int]
    n_sequence_fields: Final[int]
    n_unnamed_fields: Final[int]
    @property
    def chance(self) -> float: ...
    @property
    def first_bet_per_street(self) -> float: ...
    @property
    def states(self) -> int: ...
    @property
    def policy(self) -> list[tuple[float, float]]: ...

class _CancelFlag(Protocol):
    def is_set(self) -> bool: ...

def ceiling_odds(initial_balance: int | float, goal: int | float, max_loss: int | float,
                 max_street_stake: int | float, *, max_states: int = 1000000,
                 chips: list[int | float] | tuple[int | float, ...] | None = None,
                 cancel: _CancelFlag | None = None) -> CeilingOdds: ...
def session_stake(base_unit: int | float, progression: list[int], losses: int) -> int | float | None: ...
def session_stop(base_unit: int | float, initial_balance: int | float, goal: int | float,
                 max_loss: int | float, progression: list[int], max_street_stake: int | float,
                 balance: int | float, losses: int) -> tuple[str, str, float] | None: ...
