"""A broken Spindrel: is_light takes one argument, result_check answers a str, mute is no
function, and get_base_units is missing."""
from typing import Any


def is_light(casino: str) -> bool:
    return False


mute: bool = False


def muted(*args: Any) -> None:
    pass


def speak_message() -> None:
    pass


def can_I_bet(casino: str, table: str) -> bool:
    return True


def bet_time_closed(casino: str, table: str) -> bool:
    return True


def result_check(casino: str, table: str, i: int) -> str:
    return "7"


def max_bets(casino: str, table: str) -> list[float]:
    return [0.1, 5000.0, 1000.0]


def optimize_bet_placement(casino: str, table: str, currency: str, streets: int, total: float,
                           version: str) -> str | tuple[list[float], list[int]]:
    return "Old way"


def find_best_combination(casino: str, table: str, currency: str, per_street: float,
                          version: str) -> dict[float, int]:
    return {per_street: 1}


def click_at_base_unit(casino: str, table: str, currency: str, chip: float, balance: float,
                       initial_balance: float, version: str) -> None:
    pass


def click_on_triple(casino: str, table: str, street: int) -> None:
    pass


def click_at_double(casino: str, table: str, initial_balance: float, version: Any) -> None:
    pass


def format_time(seconds: int) -> str:
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def save_balance(values: list[float]) -> None:
    pass


def save_data(row: list[Any]) -> None:
    pass


def send_email(casino: str, table: str, to_addr: str, result: str, currency: str,
               base_unit: float, initial_balance: float, balance: float, goal: float,
               total_time: str, strategy: str, from_addr: str | None = None) -> None:
    pass
