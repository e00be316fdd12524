"""A session's events, kept in order so that a page that connects late, or reconnects, sees them
all; and the server-sent-events stream that hands them to the page.

Events are published from the session's worker thread and read on the server's event loop, which
is woken through call_soon_threadsafe.
"""
import asyncio
import json
import threading

KEEP_ALIVE = 15.0   # seconds between comment lines on a quiet stream, so a dead client is noticed


class EventLog:
    def __init__(self, loop):
        self._loop = loop
        self._lock = threading.Lock()
        self._items = []
        self._changed = asyncio.Event()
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
        try:
            self._loop.call_soon_threadsafe(self._wake)
        except RuntimeError:    # the loop is closed: nobody is listening any more
            pass

    def _wake(self):
        self._changed.set()
        self._changed = asyncio.Event()

    def since(self, first):
        """(events from number ``first`` on, the event that the next publish sets); loop only."""
        with self._lock:
            return self._items[first:], self._changed

    def __len__(self):
        return len(self._items)


def _frame(item):
    return f"id: {item['id']}\ndata: {json.dumps(item, default=str)}\n\n"


async def stream(log, first=0, keep_alive=KEEP_ALIVE):
    """The text/event-stream body: every event from ``first`` on, then new ones as they come,
    until the log has ended or the server stops."""
    yield "retry: 2000\n\n"
    following = first
    while True:
        items, changed = log.since(following)
        for item in items:
            yield _frame(item)
            following = item["id"] + 1
        if log.closing or (log.ended and following >= len(log)):
            return
        try:
            await asyncio.wait_for(changed.wait(), keep_alive)
        except TimeoutError:
            yield ": keep-alive\n\n"
