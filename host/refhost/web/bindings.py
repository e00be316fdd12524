"""What the web host binds into the engine's namespace while it serves, as a host may: the engine
looks these names up at each use.

- ``time``: a session's worker thread gets its session's clock (virtual or wall, and stoppable);
- ``read_data_from_file``: the engine's own reader, through the session, which so learns when the
  engine has emptied the settings file and waits, which document it read, and which stops the
  wait when the session is stopped;
- ``Veltrace``: the chart whose calls reach the page.

On any other thread each behaves as the original.
"""
import time as _time

from . import current, live_chart

BOUND = ("time", "read_data_from_file", "Veltrace")


class _EngineTime:
    def time(self):
        playing = current.session()
        return _time.time() if playing is None else playing.engine_clock().time()

    def sleep(self, seconds):
        playing = current.session()
        if playing is None:
            _time.sleep(seconds)
        else:
            playing.engine_clock().sleep(seconds)


class EngineBindings:
    def __init__(self, engine):
        self.engine = engine
        self._saved = None

    def install(self):
        engine = self.engine
        self._saved = {name: getattr(engine, name) for name in BOUND}
        reader = self._saved["read_data_from_file"]

        def read_data_from_file(file_path):
            playing = current.session()
            if playing is None:
                return reader(file_path)
            return playing.read_settings(reader, file_path)

        engine.time = _EngineTime()
        engine.read_data_from_file = read_data_from_file
        engine.Veltrace = live_chart
        return self

    def restore(self):
        if self._saved is not None:
            for name, value in self._saved.items():
                setattr(self.engine, name, value)
            self._saved = None
