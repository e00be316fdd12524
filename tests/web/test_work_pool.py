"""The web host's pool of solve threads: bounded, each job with a cancel flag that a newer job of
the same page, a client gone, a time limit or the server's stop sets; a cancelled job that has not
started never starts."""
import asyncio
import threading

import pytest

from refhost.web.work_pool import Busy, Cancelled, Stopping, TimedOut, WorkPool


def blocking(started, release):
    def fn(cancel):
        started.set()
        while not (release.is_set() or cancel.is_set()):
            cancel.wait(0.01)
        return "cancelled" if cancel.is_set() else "done"
    return fn


def test_a_full_pool_refuses_and_a_cancelled_waiting_job_never_starts():
    pool = WorkPool(workers=1, waiting=1)
    ran = []

    async def main():
        started, release = threading.Event(), threading.Event()
        first = asyncio.ensure_future(pool.run(blocking(started, release)))
        await asyncio.to_thread(started.wait, 5)
        second = asyncio.ensure_future(pool.run(lambda cancel: ran.append("second")))
        await asyncio.sleep(0.05)
        with pytest.raises(Busy):
            await pool.run(lambda cancel: ran.append("third"))
        second.cancel()         # its client went away while it waited
        await asyncio.sleep(0.05)
        release.set()
        assert await first == "done"
        with pytest.raises(asyncio.CancelledError):
            await second
    asyncio.run(main())
    pool.close()
    assert ran == []


@pytest.mark.parametrize("how", ["replaced", "gone", "timed out", "stopping"])
def test_a_running_job_is_cancelled(how):
    pool = WorkPool(workers=2)
    flags = []

    def fn(cancel):
        flags.append(cancel)
        cancel.wait(10)
        return "ended"

    async def main():
        gone = asyncio.Event()

        async def is_gone():
            return gone.is_set()
        job = asyncio.ensure_future(pool.run(fn, replaces=("page", "odds"), gone=is_gone,
                                             timeout=0.3 if how == "timed out" else None))
        while not flags:
            await asyncio.sleep(0.01)
        if how == "replaced":
            assert await pool.run(lambda cancel: "newer", replaces=("page", "odds")) == "newer"
        elif how == "gone":
            gone.set()
        elif how == "stopping":
            pool.close()
        expected = {"timed out": TimedOut, "stopping": Stopping}.get(how, Cancelled)
        with pytest.raises(expected):
            await job
    asyncio.run(main())
    pool.close()
    assert flags[0].is_set()
