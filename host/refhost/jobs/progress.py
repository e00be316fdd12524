"""Progress of long work on the command line.

On a terminal, a bar with the rate and the time left (tqdm), shown once the work has taken more
than a second; on anything else (a pipe, a file, CI's log), a plain line now and then. Work that
is done within a second shows nothing.

The engine's estimate looks ``Tollgrave_Simulator`` up anew for each of its runs, so the host
counts runs by binding a thin counting wrapper around the engine's own function for the length of
one engine call (``counting``). Counting one by one costs a Python call per run; it is only done
while the work looks long enough to be shown.
"""
import shutil
import sys
import threading
import time
from contextlib import contextmanager

try:
    from tqdm import tqdm
except ImportError:   # the host still runs without it, with plain lines
    tqdm = None


class Progress:
    def __init__(self, total, label, *, stream=None, unit="runs", delay=1.0, every=5.0,
                 tick=0.1, terminal=None):
        self.total = total
        self.label = label
        self.unit = unit
        self.stream = stream if stream is not None else sys.stderr
        self.delay = delay
        self.every = every
        self.tick = tick
        if terminal is None:
            isatty = getattr(self.stream, "isatty", None)
            terminal = bool(isatty and isatty())
        self.terminal = terminal and tqdm is not None
        self._done = 0
        self._live = None          # the bound wrapper's count, while one is bound
        self._started = None
        self._stop = threading.Event()
        self._thread = None

    @property
    def done(self):
        live = self._live
        return self._done + (live() if live is not None else 0)

    def advance(self, n=1):
        self._done += n

    def __enter__(self):
        self._started = time.monotonic()
        self._thread = threading.Thread(target=self._show, name=f"progress of {self.label}",
                                        daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()

    def looks_short(self):
        """True when the work so far says the whole of it ends before anything would be shown."""
        done = self.done
        if not done:
            return False
        elapsed = time.monotonic() - self._started
        return elapsed * self.total / done < self.delay

    @contextmanager
    def counting(self, engine, runs):
        """Binds a counting wrapper around ``engine.Tollgrave_Simulator`` for the block, which
        is to make ``runs`` runs; the engine's own function is bound again afterwards."""
        if self.looks_short():
            yield
            self.advance(runs)
            return
        own = engine.Tollgrave_Simulator
        count = 0

        def counted(base_unit, initial_balance, goal, max_loss):
            nonlocal count
            count += 1
            return own(base_unit, initial_balance, goal, max_loss)

        self._live = lambda: count
        engine.Tollgrave_Simulator = counted
        try:
            yield
        finally:
            engine.Tollgrave_Simulator = own
            self._done += count
            self._live = None

    # -- the display, on its own thread ---------------------------------------------------------

    def _show(self):
        bar = None
        next_line = self._started + self.delay
        while not self._stop.wait(self.tick):
            now = time.monotonic()
            if now - self._started < self.delay:
                continue
            done = self.done
            if self.terminal:
                if bar is None:
                    # Sized once, with a fallback: a terminal that reports no width gets none
                    # of tqdm's own sizing, which would draw nothing there.
                    bar = tqdm(total=self.total, initial=done, desc=self.label, unit=self.unit,
                               unit_scale=True, file=self.stream, leave=False,
                               ncols=shutil.get_terminal_size().columns, mininterval=self.tick)
                bar.update(done - bar.n)
            elif now >= next_line:
                next_line = now + self.every
                print(self.line(done, now - self._started), file=self.stream, flush=True)
        if bar is not None:
            bar.close()

    def line(self, done, elapsed):
        share = done / self.total if self.total else 1.0
        rate = done / elapsed if elapsed > 0 else 0.0
        text = (f"{self.label}: {done:,} of {self.total:,} {self.unit} ({share:.0%}), "
                f"{rate:,.0f} {self.unit}/s")
        if rate > 0:
            text += f", about {_clock_time((self.total - done) / rate)} left"
        return text


def _clock_time(seconds):
    minutes, secs = divmod(int(round(seconds)), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours}:{minutes:02d}:{secs:02d}" if hours else f"{minutes}:{secs:02d}"
