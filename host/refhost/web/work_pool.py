"""The web host's heavy work (the exact odds and the advisor's searches) on a few threads of its
own, apart from the threads that answer the sessions' endpoints, so that a page's sessions and
event streams answer at once however many solves run.

Each job has a cancel flag (a threading.Event) the solves look at: it is set when the client has
gone, when a newer job of the same page and kind replaces it, and when the server stops. A job
whose flag is set before a thread takes it is never started. The threads are daemon threads: a
solve still running when the server stops ends with the process, and is never waited for."""
import asyncio
import queue
import signal
import threading
from dataclasses import dataclass, field

WORKERS = 2         # jobs solved at once
WAITING = 8         # jobs that may wait for a thread; past them a job is refused as busy
POLL = 0.1          # seconds between looks at whether the client is still there


class Busy(Exception):
    """Every thread is taken and the queue is full; one line."""


class Cancelled(Exception):
    """The job was cancelled before it had an answer."""


class Stopping(Cancelled):
    """The server stops: the job is cancelled, or never started."""


class TimedOut(Exception):
    """The job had no answer within the time its request may wait; it is cancelled."""


@dataclass(eq=False)
class _Job:
    fn: object
    loop: object
    future: object
    cancel: threading.Event = field(default_factory=threading.Event)


class WorkPool:
    def __init__(self, workers=WORKERS, waiting=WAITING, after_job=None):
        """`after_job`, when given, is called on the job's thread after its answer is handed
        on, before the thread takes another (to wait for what the job left running)."""
        self._after_job = after_job
        self._queue = queue.Queue()
        self._waiting = waiting
        self._latest = {}               # (page, kind) -> the job that holds that place
        self._jobs = set()              # every job not ended
        self._lock = threading.Lock()
        self._closed = False
        self._threads = [threading.Thread(target=self._work, name=f"web solve {n}", daemon=True)
                         for n in range(workers)]
        self._started = False

    def _work(self):
        # Ctrl-C and SIGTERM go to the main thread, which waits in the event loop for them: one
        # taken by this thread would leave the loop asleep. Solves started here inherit the mask.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM})
        while True:
            job = self._queue.get()
            if job is None:
                return
            if job.cancel.is_set():
                self._settle(job, Cancelled())
                continue
            try:
                result = job.fn(job.cancel)
            except BaseException as e:  # noqa: BLE001 - handed to the request that asked
                self._settle(job, e)
            else:
                self._settle(job, None, result)
            if self._after_job is not None:
                self._after_job()

    def _settle(self, job, error, result=None):
        with self._lock:
            self._jobs.discard(job)

        def put():
            if job.future.done():
                return
            if error is not None:
                job.future.set_exception(error)
            else:
                job.future.set_result(result)
        try:
            job.loop.call_soon_threadsafe(put)
        except RuntimeError:    # the loop has ended: nobody waits for the answer
            pass

    @property
    def running(self):
        with self._lock:
            return len(self._jobs)

    async def run(self, fn, *, replaces=None, gone=None, timeout=None):
        """fn(cancel) on a thread of the pool; its result, or its exception. `replaces` (a key,
        such as the page and the endpoint) cancels the key's earlier job; `gone` is an async
        callable that says whether the client has left, looked at while the job runs; past
        `timeout` seconds the job is cancelled and TimedOut raised."""
        loop = asyncio.get_running_loop()
        until = None if timeout is None else loop.time() + timeout
        job = _Job(fn, loop, loop.create_future())
        with self._lock:
            if self._closed:
                raise Stopping()
            waiting = len(self._jobs) - len(self._threads)
            if waiting >= self._waiting:
                raise Busy(f"{len(self._jobs)} solves are running or waiting already; try again "
                           f"in a moment")
            if not self._started:
                # Started with the first job, not with the server: threads that run while the
                # server starts keep a signal then from stopping it.
                self._started = True
                for t in self._threads:
                    t.start()
            self._jobs.add(job)
            if replaces is not None:
                earlier = self._latest.get(replaces)
                if earlier is not None:
                    earlier.cancel.set()
                self._latest[replaces] = job
        self._queue.put(job)
        try:
            while True:
                try:
                    result = await asyncio.wait_for(asyncio.shield(job.future), POLL)
                except asyncio.TimeoutError:
                    if job.cancel.is_set():     # replaced, or the server stops
                        raise (Stopping() if self._closed else Cancelled()) from None
                    if gone is not None and await gone():
                        job.cancel.set()
                        raise Cancelled() from None
                    if until is not None and loop.time() >= until:
                        job.cancel.set()
                        raise TimedOut() from None
                else:
                    # What a cancelled job found is partial: its request has its own answer.
                    if job.cancel.is_set():
                        raise Stopping() if self._closed else Cancelled()
                    return result
        except asyncio.CancelledError:
            job.cancel.set()
            raise
        finally:
            with self._lock:
                if replaces is not None and self._latest.get(replaces) is job:
                    del self._latest[replaces]

    def close(self):
        """Every job cancelled, the threads told to end; nothing is waited for."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
            jobs = list(self._jobs)
        for job in jobs:
            job.cancel.set()
        for _ in self._threads if self._started else ():
            self._queue.put(None)
