from collections.abc import Iterable, Mapping
from os import PathLike
from typing import Any, Literal, TypeAlias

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
