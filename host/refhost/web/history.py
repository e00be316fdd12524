"""Every session a player can look back on: the saved records of every job on this runtime
folder (the web host's sessions, and play's), and this server's sessions that saved nothing
(playing now, stopped or failed), newest first, a page at a time.

The files of a record (its report e-mail and balance chart) are served by record number: the
path is the one the host noted in the records, and it is served only when it lies in the host's
own outbox or charts folder and is a file there.
"""
from pathlib import Path

from .guard import ApiError

PER_PAGE = 20
MAX_PER_PAGE = 200
FILES = {"report": "report e-mail", "chart": "balance chart"}
FOLDERS = {"report": "outbox", "chart": "charts"}
SHOWN = ("id", "saved_at", "date", "casino", "table_name", "strategy", "base_unit",
         "initial_balance", "goal", "final_balance", "result", "total_time", "stop_reason",
         "progression")


def paging(query):
    """(page, per page) from the query, or a 400."""
    found = []
    for name, default, most in (("page", 1, None), ("per_page", PER_PAGE, MAX_PER_PAGE)):
        text = query.get(name)
        if text is None:
            found.append(default)
            continue
        if len(text) > 9 or not (text.isascii() and text.isdigit()) or int(text) < 1:
            raise ApiError(400, f"{name} must be a whole number from 1", field=name)
        value = int(text)
        if most is not None and value > most:
            raise ApiError(400, f"{name} must be at most {most}", field=name)
        found.append(value)
    return tuple(found)


def record_links(runner, record):
    base = f"/api/records/{record['id']}"
    links = {"record": base}
    for kind, suffix in (("report", "mail"), ("chart", "chart.png")):
        if kept_file(runner, record, kind) is not None:
            links["mail" if kind == "report" else "chart"] = f"{base}/{suffix}"
    return links


def _record_entry(runner, record):
    """A saved session that this server did not play (or no longer keeps), shaped as this
    server's sessions are where it can be: ``id`` None, ``record`` the saved fields."""
    return {"id": None, "state": "done", "started_at": None, "saved_at": record.get("saved_at"),
            "casino": record.get("casino"), "table": record.get("table_name"),
            "base_unit": record.get("base_unit"),
            "initial_balance": record.get("initial_balance"), "goal": record.get("goal"),
            "balance": record.get("final_balance"), "result": record.get("result"),
            "stop_reason": record.get("stop_reason"),
            "record": {name: record.get(name) for name in SHOWN},
            "links": record_links(runner, record),
            "mail_sent_to": _sent_to(record.get("report"))}


def _sent_to(report):
    prefix = "sent to the SMTP server "
    return report[len(prefix):] if isinstance(report, str) and report.startswith(prefix) else None


def listing(runner, page, per_page):
    ours = runner.sessions()
    played_here = {s.record["id"] for s in ours if s.record is not None}
    entries = []
    for s in ours:
        saved_at = (s.record or {}).get("saved_at")
        entries.append(((saved_at or s.started_at, 1, s.id), s))
    entries += [((r["saved_at"] or "", 0, r["id"]), r)
                for r in runner.records.sessions() if r["id"] not in played_here]
    # Newest first; of two in the same second, the higher number, and this server's session
    # after a record.
    entries.sort(key=lambda e: e[0], reverse=True)
    total = len(entries)
    pages = max(1, -(-total // per_page))
    # Only the page's own entries are made, so a long history costs one read of the rows.
    shown = [_record_entry(runner, item) if isinstance(item, dict)
             else {**item.summary(), "saved_at": (item.record or {}).get("saved_at")}
             for _, item in entries[(page - 1) * per_page:page * per_page]]
    active = next((s.id for s in ours if not s.ended), None)
    return {"sessions": shown, "page": page, "per_page": per_page, "total": total,
            "pages": pages, "running": active, "last": ours[-1].id if ours else None}


def record(runner, number):
    return runner.records.session(number)


def series(runner, number):
    return runner.records.series(number)


def kept_file(runner, record, kind):
    """The record's file of ``kind`` when it is in the host's own folder for it; else None."""
    text = record.get(kind)
    if not isinstance(text, str) or not text or "\0" in text:
        return None
    path = Path(text)
    if not path.is_absolute():
        path = runner.data_dir.parent / path
    try:
        folder = (runner.data_dir / FOLDERS[kind]).resolve()
        path = path.resolve()
    except (OSError, RuntimeError):
        return None
    if path.parent != folder or not path.is_file():
        return None
    return path
