"""A session's events, kept in order so that a page that connects late, or reconnects, sees them
all; and the server-sent-events stream that hands them to the page.

Events are published from the session's worker thread and read on the server's event loop, which
is woken through call_soon_threadsafe: once while a wake-up is pending, however many events come
meanwhile, so a session played without pause never floods the loop.

Each event's id on the stream is ``<instance>-<number>``: the server run's token and the event's
place in its session. A reconnect names the run it came from; a stream is never resumed from
another run's numbers.
"""
import asyncio
import json
import threading

KEEP_ALIVE = 15.0   # seconds between comment lines on a quiet stream, so a dead client is noticed
BATCH = 500         # events written at once
MAX_EVENT_ID = 64   # characters of a Last-Event-ID looked at; a longer one is no id of ours


class ForeignEvents(Exception):
    """A reconnect names an event of another server run."""


class EventLog:
    def __init__(self, loop, instance=""):
        self._loop = loop
        self.instance = instance
        self._lock = threading.Lock()
        self._items = []
        self._changed = asyncio.Event()
        self._wake_pending = False
        self.ended = False       # the last event is in
        self.closing = False     # the server is stopping: streams end now

    def publish(self, kind, **data):
        """Append one event (any thread); ``end`` closes the log."""
        with self._lock:
            if self.ended:
                return
            item = {"id": len(self._items), "type": kind, **data}
            self._items.append(item)
            if kind == "end":
                self.ended = True
        self._wake_soon()

    def close_streams(self):
        self.closing = True
        self._wake_soon()

    def _wake_soon(self):
        with self._lock:
            if self._wake_pending:
                return
            self._wake_pending = True
        try:
            self._loop.call_soon_threadsafe(self._wake)
        except RuntimeError:    # the loop is closed: nobody is listening any more
            pass

    def _wake(self):
        with self._lock:
            self._wake_pending = False
        self._changed.set()
        self._changed = asyncio.Event()

    def since(self, first):
        """(events from number ``first`` on, the event that the next publish sets); loop only."""
        with self._lock:
            return self._items[first:], self._changed

    def first_after(self, last_event_id):
        """Where a stream resumes after ``last_event_id`` (the header's text): after that event
        when it is one of this log's, from the start when the text is no event id at all;
        ForeignEvents when it names another server run."""
        text = last_event_id or ""
        if len(text) > MAX_EVENT_ID or not text.isascii():
            return 0
        instance, dash, number = text.rpartition("-")
        if not (dash and instance and number.isdigit() and len(number) <= 18):
            return 0
        if instance != self.instance:
            raise ForeignEvents(instance)
        return int(number) + 1

    def __len__(self):
        return len(self._items)


def _frame(item, instance):
    return f"id: {instance}-{item['id']}\ndata: {json.dumps(item, default=str)}\n\n"


async def stream(log, first=0, keep_alive=KEEP_ALIVE):
    """The text/event-stream body: every event from ``first`` on, then new ones as they come,
    until the log has ended or the server stops."""
    yield "retry: 2000\n\n"
    following = first
    while True:
        items, changed = log.since(following)
        # What is there in few chunks: a late join of a long session is a few writes.
        for at in range(0, len(items), BATCH):
            batch = items[at:at + BATCH]
            yield "".join(_frame(item, log.instance) for item in batch)
            following = batch[-1]["id"] + 1
        if log.closing or (log.ended and following >= len(log)):
            return
        try:
            await asyncio.wait_for(changed.wait(), keep_alive)
        except TimeoutError:
            yield ": keep-alive\n\n"
