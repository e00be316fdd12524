"""Another maker's live chart: a class, as the engine only calls LiveGraph and its three methods."""
from typing import Any


class LiveGraph:
    def __init__(self, title: str, name: str, icon_path: str, initial_balance: float) -> None:
        self.points: list[tuple[Any, Any]] = []

    def update_graph(self, name: str, xs: list[float], ys: list[float], stake: float) -> None:
        self.points = list(zip(xs, ys))

    def keep_alive(self) -> None:
        pass

    def run(self, *args: Any) -> None:
        pass
