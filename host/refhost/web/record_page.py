"""A session as a player reads it: a saved record as an HTML page (its fields in words, its files,
its balance after each bet), and the rounds of one of this server's sessions, or a record's
balance series, as CSV for a spreadsheet.

Every value is escaped; no path of the server is shown, only the host's own links to the
record's files. The seed is shown where this server played the session, so that it can be
played again (`play --seed`).
"""
import csv
import io
from html import escape

# The record's fields in the page's words, in the order shown; the rest (the files' paths) are
# links or left out.
FIELDS = (("saved_at", "Saved"), ("casino", "Casino"), ("table_name", "Table"),
          ("strategy", "Strategy"), ("base_unit", "Base unit"),
          ("initial_balance", "Balance at the start"), ("goal", "Profit goal"),
          ("final_balance", "Final balance"), ("result", "Result"),
          ("stop_reason", "Why it stopped"), ("total_time", "Time at the table"))
ROUND_COLUMNS = ("round", "number", "street", "stake", "won", "payout", "balance", "rejected")



def _money(value):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return f"{value:,.2f}"
    return "" if value is None else str(value)


def record_html(record, series, links, played=None):
    """The page of ``record`` (its saved fields), ``series`` (its balance series, the last one
    shown), ``links`` (the host's links to its files) and, when this server played it,
    ``played`` (the session's summary)."""
    rows = []
    for name, label in FIELDS:
        value = record.get(name)
        if value is None or value == "":
            continue
        shown = _money(value) if name in ("base_unit", "initial_balance", "goal",
                                          "final_balance") else str(value).replace("T", " ")
        rows.append((label, shown))
    if played is not None:
        if played.get("progression") is not None:
            steps = ",".join(str(m) for m in played["progression"]) or "none"
            rows.append(("Progression", f"{steps}, then doubling"))
        rows.append(("Loss limit", _money(played.get("max_loss"))))
        rows.append(("Seed of the table", str(played.get("seed"))))
    fields = "\n".join(f"<tr><th>{escape(label)}</th><td>{escape(value)}</td></tr>"
                       for label, value in rows)
    number = int(record["id"])
    nav = ['<a href="/">Back to the table</a>',
           f'<a href="/records/{number}/balances.csv" download>Balances (CSV)</a>']
    if "mail" in links:
        nav.append(f'<a href="{escape(links["mail"])}">Report e-mail</a>')
    if "chart" in links:
        nav.append(f'<a href="{escape(links["chart"])}">Balance chart (PNG)</a>')
    balances = series[-1] if series else []
    points = "\n".join(f'<tr><td>{i}</td><td>{escape(_money(b))}</td></tr>'
                       for i, b in enumerate(balances))
    # The page's own stylesheet: the host's pages allow no inline style.
    return f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Record #{number}</title><link rel="icon" href="data:,">
<link rel="stylesheet" href="/styles.css"></head>
<body><div class="app"><main class="app-main record-page">
<section class="card"><h1 class="card-title">Record #{number}</h1><div class="card-body">
<nav class="links">{" · ".join(nav)}</nav>
<table class="fields">{fields}</table></div></section>
<section class="card"><h2 class="card-title">Balance after each bet</h2><div class="card-body">
<p>{len(balances):,} points, from the start (bet 0).</p>
<div class="rounds"><table class="balances"><thead><tr><th>Bet</th><th>Balance</th></tr></thead>
<tbody>{points}</tbody></table></div></div></section>
</main></div></body></html>
"""


def _csv(header, rows):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(rows)
    return out.getvalue()


def balances_csv(series):
    """The record's last balance series: one line per bet, from the start."""
    balances = series[-1] if series else []
    return _csv(("bet", "balance"), enumerate(balances))


def rounds_csv(rounds):
    """Every round of a session, as the page's table shows them; a spin without a bet has empty
    stake and result."""
    def row(r):
        won = "" if r["won"] is None else ("won" if r["won"] else "lost")
        return [r["round"], r["number"], "" if r["street"] is None else r["street"],
                r["stake"], won, r["payout"], r["balance"], r["rejected"]]
    return _csv(ROUND_COLUMNS, (row(r) for r in rounds))
