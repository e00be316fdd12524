"""A broken live chart: its objects have no keep_alive."""
from typing import Any


class LiveGraph:
    def __init__(self, title: str, name: str, icon_path: str, initial_balance: float) -> None:
        self.points: list[tuple[Any, Any]] = []

    def update_graph(self, name: str, xs: list[float], ys: list[float], stake: float) -> None:
        self.points = list(zip(xs, ys))

    def run(self) -> None:
        pass
