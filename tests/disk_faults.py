"""Helpers of the tests that fill a disk (see the small_disk fixture)."""
import os


def fill(folder, leave_kib=0):
    """Fills the disk of ``folder`` with one file until ``leave_kib`` KiB are left free."""
    filler = folder / "filler"
    with open(filler, "wb", buffering=0) as f:
        try:
            while f.write(b"\0" * 4096):
                pass
        except OSError:
            pass
    if leave_kib:
        os.truncate(filler, max(0, filler.stat().st_size - leave_kib * 1024))
    return filler

