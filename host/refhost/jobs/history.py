"""python -m refhost history: the sessions in the records, newest first, with their files.

Reads the database without changing it, so it may run while a job plays in the same folder.
"""
import sqlite3
from pathlib import Path

from ..console import field, money, section, short
from ..preflight import Unusable
from ..storage.records import Records


def run(data_dir, last=None):
    path = Path(data_dir) / "spindrel.sqlite3"
    records = Records(path)
    if path.exists() and not path.is_file():
        raise Unusable(f"the records {short(path)} are not a file")
    try:
        sessions = records.sessions(newest_first=True)
        counts = records.series_counts()
    except sqlite3.Error as e:
        raise Unusable(f"the records {short(path)} cannot be read: {e}") from None
    shown = sessions if last is None else sessions[:last]
    count = f"{len(sessions)} session{'s' if len(sessions) != 1 else ''}"
    section("history", f"{short(path)}, {count}" + (f", the newest {len(shown)} shown"
                                                     if len(shown) < len(sessions) else ""))
    if not sessions:
        print("  no sessions recorded yet" + ("" if path.exists() else
                                               f" ({short(path)} does not exist)"))
        return sessions
    for s in shown:
        print()
        where = " ".join(str(x) for x in (s["casino"], s["table_name"]) if x is not None)
        print(f"  #{s['id']}  {s['saved_at'].replace('T', ' ')}  {where}  {s['result']}")
        field("  balance", f"{money(s['final_balance'])} (start {money(s['initial_balance'])}, "
                           f"goal +{money(s['goal'])}), base unit {s['base_unit']}, "
                           f"{s['total_time']} at the table")
        if s["stop_reason"]:
            field("  stopped", s["stop_reason"])
        field("  series", f"{counts.get(s['id'], 0)} balance series")
        for label in ("chart", "report"):
            if s[label]:
                field(f"  {label}", _file(s[label]))
    return sessions


def _file(text):
    path = Path(text)
    if not path.is_absolute():
        return text
    return short(path) + ("" if path.exists() else " (no longer there)")
