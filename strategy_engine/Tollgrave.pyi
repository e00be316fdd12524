from collections.abc import Iterable, Mapping, Sequence
from os import PathLike
from typing import Any, Literal, Protocol, TypeAlias, type_check_only

# Money and stakes: ints stay ints, a float anywhere makes a float.
_Number: TypeAlias = int | float
_Path: TypeAlias = str | bytes | PathLike[str] | PathLike[bytes]

# The settings file's JSON value (a dict for a valid file), or None when the file is empty.
def read_data_from_file(file_path: _Path, /) -> Any: ...
def process_data(data: Mapping[str, Any], /) -> list[int]: ...
def top_nine_streets(dictionnary: Mapping[int, int], /) -> list[int]: ...
def get_flat_numbers_from_streets(street_list: Iterable[int], /) -> list[int]:
    """
    Given a list of street numbers, return a flat list of all corresponding roulette numbers.
    """
# table, currency and version are the host's own values, passed on to it unchanged;
# number is 0 (the progression from the settings file) or the progression itself.
def Tollgrave_Strategy(casino: str, table: Any, currency: Any, base_unit: _Number,
                       initial_balance: _Number, goal: _Number, max_loss: _Number,
                       number: Literal[0] | list[int], to_addr: str, version: Any,
                       liveStats: object) -> None: ...
def find_bet_amount(Level: int, prog: _Number, base_unit: _Number,
                    mode: Literal["Agressive", "Conservative"], balance: _Number,
                    initial_balance_1: _Number) -> _Number: ...
def Tollgrave_Simulator(base_unit: _Number, initial_balance: _Number, goal: _Number,
                        max_loss: _Number) -> Literal["yes", "no"]: ...
def Tollgrave_Percentage(base_unit: _Number, initial_balance: _Number, goal: _Number,
                         max_loss: _Number) -> float: ...
# The host's candidate base unit, as the host gave it, and its estimate.
def Tollgrave_Optimal_Base_Unit(casino: Any, table: Any, currency: Any, initial_balance: _Number,
                                goal: _Number, max_loss: _Number) -> tuple[Any, float]: ...

# ---- What the engine needs from the host: its modules Spindrel, Quantara and Veltrace ----
# Types for a type checker only (the module has no such attributes). A host types its modules by
# assigning them, under TYPE_CHECKING:
#
#     from typing import TYPE_CHECKING
#     import Quantara, Spindrel, Veltrace
#     if TYPE_CHECKING:
#         from Tollgrave import QuantaraHost, SpindrelHost, VeltraceHost
#         _spindrel: SpindrelHost = Spindrel
#         _quantara: QuantaraHost = Quantara
#         _veltrace: VeltraceHost = Veltrace
#
# The engine passes every argument by position (send_email's from_addr by keyword), so the host's
# parameter names are its own. A result the engine only tests for truth or ignores is `object`.
# When each is called and what the engine does with the answer: docs/host-contract.md in the
# source of the tollgrave package.

@type_check_only
class LiveChart(Protocol):
    """What Veltrace.LiveGraph returns: the session's live chart."""
    # The same two lists each time, grown in place; the stake of the bet about to be placed.
    def update_graph(self, name: str, xs: list[Any], ys: list[Any], stake: _Number, /) -> object: ...
    def keep_alive(self) -> object: ...
    # Once, at the very end of the session; the session returns after it.
    def run(self) -> object: ...

@type_check_only
class SpindrelHost(Protocol):
    """The table, the screen and the records: the 17 functions the engine calls on Spindrel."""
    # table, currency and version: the host's own values, as the host gave them to the engine.
    def is_light(self, casino: str, table: Any, /) -> object: ...
    def mute(self, casino: str, table: Any, /) -> object: ...
    def speak_message(self) -> object: ...
    def can_I_bet(self, casino: str, table: Any, /) -> object: ...
    def bet_time_closed(self, casino: str, table: Any, /) -> object: ...
    # The winning number of the i-th latest spin (1: the latest), 0 to 36.
    def result_check(self, casino: str, table: Any, i: int, /) -> int: ...
    # Item 2: the largest stake on one street.
    def max_bets(self, casino: str, table: Any, /) -> Sequence[_Number]: ...
    # "Old way", or (bets, doubles): a chip value per step (0: none), double presses per step.
    def optimize_bet_placement(self, casino: str, table: Any, currency: Any, streets: int,
                               total_stake: _Number, version: Any,
                               /) -> str | tuple[Sequence[_Number], Sequence[int]]: ...
    # Chip value -> chips per street.
    def find_best_combination(self, casino: str, table: Any, currency: Any,
                              stake_per_street: _Number, version: Any, /) -> Mapping[Any, int]: ...
    def click_at_base_unit(self, casino: str, table: Any, currency: Any, chip: Any,
                           balance: _Number, initial_balance: _Number, version: Any,
                           /) -> object: ...
    def click_on_triple(self, casino: str, table: Any, street: int, /) -> object: ...
    def click_at_double(self, casino: str, table: Any, initial_balance: _Number, version: Any,
                        /) -> object: ...
    # Whole seconds; the answer goes into the record and the e-mail as it is.
    def format_time(self, seconds: int, /) -> object: ...
    def save_balance(self, values: list[Any], /) -> object: ...
    # [date "dd/mm/yyyy", casino, "Tollgrave", base_unit, initial_balance, goal, balance, result,
    # total_time]
    def save_data(self, row: list[Any], /) -> object: ...
    def send_email(self, casino: str, table: Any, to_addr: str, result: str, currency: Any,
                   base_unit: _Number, initial_balance: _Number, balance: _Number, goal: _Number,
                   total_time: Any, strategy: str, /, *, from_addr: str) -> object: ...
    # The table's candidate base units, for Tollgrave_Optimal_Base_Unit.
    def get_base_units(self, casino: Any, table: Any, currency: Any, /) -> Iterable[_Number]: ...

@type_check_only
class QuantaraHost(Protocol):
    """The random wheel of the planning functions."""
    # One winning number, 0 to 36; 10,000 sessions of spins for each Tollgrave_Percentage.
    def spin_wheel(self) -> int: ...

@type_check_only
class VeltraceHost(Protocol):
    """The live chart of a session played with liveStats true."""
    # ("Live Stats", "Tollgrave", "assets/Spindrel_logo.ico", initial_balance); a class will do.
    def LiveGraph(self, title: str, name: str, icon_path: str, initial_balance: _Number,
                  /) -> LiveChart: ...
