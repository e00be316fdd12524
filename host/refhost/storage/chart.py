"""PNG pictures: the balance curve of a session, the planner's chances per base unit, the exact
odds of a plan (its final balances and its chance over goals and loss limits), and the advisor's
frontier.

Drawn with matplotlib's object API on the Agg canvas: no window, no global backend switch.
"""
import io

from . import paths


def _figure(width=8, height=4.5):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    fig = Figure(figsize=(width, height), dpi=100)
    FigureCanvasAgg(fig)
    return fig


def _save(fig, folder, stem):
    # Drawn in memory first: the number is taken only once there is a picture to put under it.
    png = io.BytesIO()
    fig.savefig(png, format="png")
    return paths.write_numbered(folder, stem, ".png", png.getvalue())


def draw_balance(folder, stem, title, series, initial_balance):
    """``series``: {name: (xs, ys)}; a flat line marks the starting balance. Written as
    ``folder/stem-NNN.png`` with the first free number; returns the path."""
    fig = _figure()
    ax = fig.add_subplot()
    for name, (xs, ys) in series.items():
        ax.plot(xs, ys, marker="o", markersize=3, linewidth=1.5, label=name)
    try:
        ax.axhline(float(initial_balance), color="grey", linestyle="--", linewidth=1,
                   label="start")
    except (TypeError, ValueError):
        pass
    ax.set_title(str(title))
    ax.set_xlabel("spin")
    ax.set_ylabel("balance")
    ax.grid(True, alpha=0.3)
    ax.legend(loc="best")
    fig.tight_layout()
    return _save(fig, folder, stem)


def draw_chances(folder, stem, title, labels, chances, skipped, best=None, estimates=None,
                 error_bars=None, exact=None):
    """The player's exact chance of reaching the goal per candidate base unit, a bar each
    (percent; None where ``skipped`` gives the reason it has none: such a candidate is drawn as
    skipped, never as a 0% bar). Beside each, the engine's planning model: its estimate with
    the 95% interval (``error_bars``: [below], [above]) and its exact value, a tick. Written as
    ``folder/stem-NNN.png``; returns the path."""
    fig = _figure(7.5, 4.5)
    ax = fig.add_subplot()
    positions = list(range(len(labels)))
    drawn = [i for i in positions if chances[i] is not None]
    ax.bar([i - 0.18 for i in drawn], [chances[i] for i in drawn], width=0.36,
           color=["tab:green" if i == best else "tab:blue" for i in drawn],
           label="your plan, exact" + (" (green: recommended)" if best is not None else ""))
    for i in positions:
        if chances[i] is None:
            ax.bar([i - 0.18], [100], width=0.36, color="none", edgecolor="grey", hatch="//")
            ax.text(i - 0.18, 50, f"skipped: {skipped[i]}", rotation=90, ha="center",
                    va="center", fontsize=8, color="dimgrey")
    if estimates is not None:
        shown = [i for i in positions if estimates[i] is not None]
        below = [error_bars[0][i] for i in shown] if error_bars else None
        above = [error_bars[1][i] for i in shown] if error_bars else None
        ax.errorbar([i + 0.18 for i in shown], [estimates[i] for i in shown],
                    yerr=[below, above] if error_bars else None, fmt="o", color="dimgrey",
                    capsize=4, label="engine's model (x3, then doubling): estimate, 95%")
        for i in positions:
            if estimates[i] is None:
                ax.text(i + 0.18, 2, "not simulated", rotation=90, ha="center", va="bottom",
                        fontsize=7, color="dimgrey")
        if exact is not None:
            ticks = [i for i in positions if exact[i] is not None]
            ax.plot([i + 0.18 for i in ticks], [exact[i] for i in ticks], linestyle="none",
                    marker="_", markersize=16, markeredgewidth=2, color="tab:red",
                    label="engine's model, exact")
    ax.set_xticks(positions, [str(x) for x in labels])
    ax.set_xlabel("base unit")
    ax.set_ylabel("chance of reaching the goal (%)")
    ax.set_ylim(0, 100)
    ax.set_title(str(title), fontsize=10)
    ax.grid(True, axis="y", alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    return _save(fig, folder, stem)


def draw_final_balances(folder, stem, title, final_balances, initial_balance, goal, max_loss,
                        expected=None):
    """The chance of each final balance, ``final_balances``: [(balance, chance)], with the start,
    the goal, the loss floor and the expected final balance marked; beneath the spikes, the
    chance of ending at or below each balance, so that a loss spread over many balances shows as
    the large share it is; and the total chance below, at and above the start. Written as
    ``folder/stem-NNN.png``; returns the path."""
    fig = _figure(8, 5)
    ax = fig.add_subplot()
    balances = [b for b, _ in final_balances]
    chances = [100 * p for _, p in final_balances]
    start = float(initial_balance)
    below = sum(p for b, p in final_balances if round(b, 2) < round(start, 2))
    at = sum(p for b, p in final_balances if round(b, 2) == round(start, 2))
    above = 1 - below - at
    ax.vlines(balances, 0, chances, color="tab:blue", linewidth=1.5, label="chance of the balance")
    ax.plot(balances, chances, linestyle="none", marker="o", markersize=3, color="tab:blue")
    cumulative, total = [], 0.0
    for p in chances:
        total += p
        cumulative.append(total)
    ax.step(balances, cumulative, where="post", color="tab:purple", linewidth=1.2,
            label="chance of ending at or below")
    marks = [(start, "start", "grey"), (start + float(goal), "goal", "tab:green"),
             (start - float(max_loss), "loss floor", "tab:red")]
    if expected is not None:
        marks.append((float(expected), f"expected {expected:,.2f}", "black"))
    for x, label, colour in marks:
        ax.axvline(x, color=colour, linestyle="--", linewidth=1, label=label)
    ax.text(0.02, 0.97, f"below the start {100 * below:.2f}%\nat the start {100 * at:.2f}%\n"
                        f"above the start {100 * above:.2f}%", transform=ax.transAxes, va="top",
            fontsize=9, bbox={"facecolor": "white", "alpha": 0.85, "edgecolor": "grey"})
    ax.set_title(str(title), fontsize=10)
    ax.set_xlabel("final balance")
    ax.set_ylabel("chance (%)")
    ax.set_ylim(0, 100)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="center left", fontsize=8)
    fig.tight_layout()
    return _save(fig, folder, stem)


def draw_chance_map(folder, stem, title, goals, losses, chances, chosen=None):
    """Chance of reaching the goal (percent; nan where it was not solved) for each loss limit
    (rows) and goal (columns); ``chosen``: the (goal, loss) of the plan, marked. A cell not
    solved is hatched and counted in the title, never drawn as a value. Written as
    ``folder/stem-NNN.png``; returns the path."""
    import numpy as np

    fig = _figure(7, 5.5)
    ax = fig.add_subplot()
    values = np.array(chances, dtype=float)
    unsolved = int(np.isnan(values).sum())
    grid = np.ma.masked_invalid(values)
    ax.set_facecolor("white")
    if unsolved:
        from matplotlib.patches import Rectangle

        xs, ys = _edges(goals), _edges(losses)
        for i, row in enumerate(values):
            for j, v in enumerate(row):
                if np.isnan(v):
                    ax.add_patch(Rectangle((xs[j], ys[i]), xs[j + 1] - xs[j], ys[i + 1] - ys[i],
                                           fill=False, hatch="xx", edgecolor="lightgrey",
                                           linewidth=0))
    image = ax.pcolormesh(_edges(goals), _edges(losses), grid, cmap="viridis", vmin=0, vmax=100,
                          shading="flat")
    fig.colorbar(image, ax=ax, label="chance of reaching the goal (%)")
    if chosen is not None:
        ax.plot([chosen[0]], [chosen[1]], marker="x", markersize=10, color="red",
                linestyle="none", label="this plan")
        ax.legend(loc="upper right")
    ax.set_xlabel("goal (profit)")
    ax.set_ylabel("loss limit")
    solved = values.size - unsolved
    ax.set_title(f"{title}\n{solved} exact" + (f", {unsolved} past the cap (hatched)" if unsolved
                                                else ""), fontsize=10)
    fig.tight_layout()
    return _save(fig, folder, stem)


def draw_frontier(folder, stem, title, plans, frontier, player=None, best=None, ceiling=None):
    """The plans searched as points of (expected loss, chance of winning), the frontier (no plan
    beats one of its points on both) as a line, the player's plan and the best plan marked, and
    the ceiling as a line across. ``plans``, ``frontier``: [(expected loss, chance in percent)];
    ``player``, ``best``: one such pair or None; ``ceiling``: percent or None. Written as
    ``folder/stem-NNN.png``; returns the path."""
    fig = _figure(8, 5)
    ax = fig.add_subplot()
    if plans:
        ax.plot([x for x, _ in plans], [y for _, y in plans], linestyle="none", marker=".",
                markersize=3, color="lightsteelblue", label=f"plans that bet ({len(plans):,})")
    if frontier:
        # a step: between two of its plans nothing better is open than the cheaper one
        ax.plot([x for x, _ in frontier], [y for _, y in frontier], marker="o", markersize=4,
                drawstyle="steps-post", color="tab:blue",
                label="frontier: no plan beats these on both")
    if best is not None:
        ax.plot([best[0]], [best[1]], marker="*", markersize=14, color="tab:green",
                linestyle="none", label="best plan searched")
    if player is not None:
        ax.plot([player[0]], [player[1]], marker="X", markersize=11, color="tab:red",
                linestyle="none", label="your plan")
    if ceiling is not None:
        ax.axhline(ceiling, color="black", linestyle="--", linewidth=1,
                   label=f"ceiling for these bets {ceiling:.2f}%")
    ax.set_xlabel("expected loss")
    ax.set_ylabel("chance of reaching the goal (%)")
    ax.set_ylim(0, 100)
    ax.set_title(str(title), fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="lower right", fontsize=8)
    fig.tight_layout()
    return _save(fig, folder, stem)


def _edges(centres):
    """Cell edges around evenly spaced centres."""
    step = centres[1] - centres[0] if len(centres) > 1 else 1
    return [c - step / 2 for c in centres] + [centres[-1] + step / 2]


def draw_policy(folder, stem, title, steps, start, floor, target):
    """A betting policy as dots of the bet per street against the balance. ``steps``:
    sorted [balance, bet] breakpoints, each bet holding up to the next balance; the start, the
    loss floor and the goal marked across. Written as ``folder/stem-NNN.png``; returns the
    path."""
    fig = _figure(8, 4.5)
    ax = fig.add_subplot()
    # Dots, not a line: between bets the policy may drop to no bet at the next balance and back,
    # which a joined line would fill in.
    betting = [(float(b), float(s)) for b, s in steps if s > 0]
    ax.plot([b for b, _ in betting], [s for _, s in betting], linestyle="none", marker=".",
            markersize=2, color="tab:blue", label="bet per street from this balance on")
    for x, words, style in ((start, "start", "--"), (floor, "loss floor", ":"),
                            (target, "goal", "-.")):
        ax.axvline(float(x), color="grey", linestyle=style, linewidth=1, label=words)
    ax.set_xlabel("balance")
    ax.set_ylabel("bet per street")
    ax.set_ylim(bottom=0)
    ax.set_title(str(title), fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    return _save(fig, folder, stem)
