"""The web host's Veltrace: the reference host's chart (the points kept, a PNG drawn at run()),
whose update_graph and keep_alive calls also go to the page as events of the session."""
import Veltrace

from . import current


class LiveGraph(Veltrace.LiveGraph):
    def __init__(self, title, name, icon_path, initial_balance):
        super().__init__(title, name, icon_path, initial_balance)
        self._session = current.session()

    def update_graph(self, name, xs, ys, stake):
        super().update_graph(name, xs, ys, stake)
        if self._session is not None:
            self._session.chart_update(name, *self.series[name], stake)

    def keep_alive(self):
        # Where a windowed chart pumps its events, the page draws what it has been sent.
        super().keep_alive()
        if self._session is not None:
            self._session.chart_draw()

    def run(self):
        path = super().run()
        if self._session is not None:
            self._session.chart_drawn(path)
        return path
