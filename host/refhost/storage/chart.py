"""PNG pictures: the balance curve of a session, the planner's chances per base unit, and the
exact odds of a plan: its final balances and its chance over goals and loss limits.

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


def draw_chances(folder, stem, title, labels, percentages, error_bars, best=None, exact=None):
    """Bars of the chance of reaching the goal per candidate; error_bars: [below], [above];
    exact: the exact chance per candidate (None where there is none), drawn as a tick across the
    bar. Written as ``folder/stem-NNN.png``; returns the path."""
    fig = _figure(7, 4)
    ax = fig.add_subplot()
    positions = range(len(labels))
    colours = ["tab:green" if i == best else "tab:blue" for i in positions]
    ax.bar(positions, percentages, yerr=error_bars, capsize=4, color=colours,
           label="estimate, 95% interval")
    if exact is not None:
        shown = [(i, x) for i, x in zip(positions, exact) if x is not None]
        # a wide tick across the bar, so that the interval stays visible through it
        ax.plot([i for i, _ in shown], [x for _, x in shown], linestyle="none", marker="_",
                markersize=30, markeredgewidth=2.5, color="tab:red", label="exact")
        ax.legend(loc="upper right")
    ax.set_xticks(list(positions), [str(x) for x in labels])
    ax.set_xlabel("base unit")
    ax.set_ylabel("chance of reaching the goal (%)")
    ax.set_ylim(0, 100)
    ax.set_title(str(title))
    ax.grid(True, axis="y", alpha=0.3)
    fig.tight_layout()
    return _save(fig, folder, stem)


def draw_final_balances(folder, stem, title, final_balances, initial_balance, goal, max_loss):
    """The chance of each final balance, ``final_balances``: [(balance, chance)], with the start,
    the goal and the loss floor marked. Written as ``folder/stem-NNN.png``; returns the path."""
    fig = _figure()
    ax = fig.add_subplot()
    balances = [b for b, _ in final_balances]
    chances = [100 * p for _, p in final_balances]
    ax.vlines(balances, 0, chances, color="tab:blue", linewidth=1.5)
    ax.plot(balances, chances, linestyle="none", marker="o", markersize=3, color="tab:blue")
    for x, label, colour in ((initial_balance, "start", "grey"),
                             (initial_balance + goal, "goal", "tab:green"),
                             (initial_balance - max_loss, "loss floor", "tab:red")):
        ax.axvline(float(x), color=colour, linestyle="--", linewidth=1, label=label)
    ax.set_title(str(title))
    ax.set_xlabel("final balance")
    ax.set_ylabel("chance (%)")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="best")
    fig.tight_layout()
    return _save(fig, folder, stem)


def draw_chance_map(folder, stem, title, goals, losses, chances, chosen=None):
    """Chance of reaching the goal (percent; nan where unknown) for each loss limit (rows) and
    goal (columns); ``chosen``: the (goal, loss) of the plan, marked. Written as
    ``folder/stem-NNN.png``; returns the path."""
    import numpy as np

    fig = _figure(7, 5.5)
    ax = fig.add_subplot()
    grid = np.ma.masked_invalid(np.array(chances, dtype=float))
    image = ax.pcolormesh(_edges(goals), _edges(losses), grid, cmap="viridis", vmin=0, vmax=100,
                          shading="flat")
    fig.colorbar(image, ax=ax, label="chance of reaching the goal (%)")
    if chosen is not None:
        ax.plot([chosen[0]], [chosen[1]], marker="x", markersize=10, color="red",
                linestyle="none", label="this plan")
        ax.legend(loc="upper right")
    ax.set_xlabel("goal (profit)")
    ax.set_ylabel("loss limit")
    ax.set_title(str(title))
    fig.tight_layout()
    return _save(fig, folder, stem)


def _edges(centres):
    """Cell edges around evenly spaced centres."""
    step = centres[1] - centres[0] if len(centres) > 1 else 1
    return [c - step / 2 for c in centres] + [centres[-1] + step / 2]
