"""PNG pictures: the balance curve of a session and the planner's chances per base unit.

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


def draw_chances(folder, stem, title, labels, percentages, error_bars, best=None):
    """Bars of the chance of reaching the goal per candidate; error_bars: [below], [above].
    Written as ``folder/stem-NNN.png``; returns the path."""
    fig = _figure(7, 4)
    ax = fig.add_subplot()
    positions = range(len(labels))
    colours = ["tab:green" if i == best else "tab:blue" for i in positions]
    ax.bar(positions, percentages, yerr=error_bars, capsize=4, color=colours)
    ax.set_xticks(list(positions), [str(x) for x in labels])
    ax.set_xlabel("base unit")
    ax.set_ylabel("chance of reaching the goal (%)")
    ax.set_ylim(0, 100)
    ax.set_title(str(title))
    ax.grid(True, axis="y", alpha=0.3)
    fig.tight_layout()
    return _save(fig, folder, stem)
