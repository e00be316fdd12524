"""The live chart of the reference host: keeps the points it is given, draws a PNG at run()."""
from refhost.storage import chart as _chart
from refhost.table import host as _host


class LiveGraph:
    def __init__(self, title, name, icon_path, initial_balance):
        self.title = title
        self.name = name
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        self.series = {}
        self.stakes = []
        self.updates = 0
        self.keep_alive_calls = 0
        self.png_path = None
        _host.current().graphs.append(self)

    def update_graph(self, name, xs, ys, stake):
        # Copies: the engine hands over the same lists each time and keeps appending to them.
        self.series[name] = (list(xs), list(ys))
        self.stakes.append(stake)
        self.updates += 1

    def keep_alive(self):
        # A windowed chart would pump its events here; the picture is drawn once, at run().
        self.keep_alive_calls += 1

    def run(self):
        host = _host.current()
        try:
            self.png_path = _chart.draw_balance(host.charts_dir, f"{_slug(self.name)}-balance",
                                                f"{self.title}: {self.name}", self.series,
                                                self.initial_balance)
        except OSError as e:
            # The session is saved and its report sent by now; a chart that cannot be written
            # is told by the host, not raised into the engine.
            host.fault("chart", e)
            return None
        host.chart_drawn(self.png_path)
        return self.png_path


def _slug(text):
    return "".join(ch if ch.isalnum() else "-" for ch in str(text)) or "chart"
