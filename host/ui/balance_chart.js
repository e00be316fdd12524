// The session's balance chart and the live chance under it, drawn at the chart's own size in
// CSS pixels (so its labels read the same on a phone and a desktop), from a series decimated
// as it grows: at most MAX_BUCKETS buckets of equal runs of points, each drawn as its lowest
// and highest point. Adding a point and drawing a frame cost the same late in a long session
// as early on.
(function (page) {
    'use strict';

    var MAX_BUCKETS = 1024;
    var MARGIN = {right: 16, top: 12, bottom: 30};

    // A series of (x, y) points, kept whole (a rewrite from a point needs them) and in buckets.
    page.Series = function () {
        this.xs = [];
        this.ys = [];
        this.clear();
    };

    page.Series.prototype.clear = function () {
        this.buckets = [];
        this.size = 1;      // points a bucket holds
        this.lo = Infinity;
        this.hi = -Infinity;
    };

    page.Series.prototype.push = function (x, y) {
        this.xs.push(x);
        this.ys.push(y);
        this.lo = Math.min(this.lo, y);
        this.hi = Math.max(this.hi, y);
        var last = this.buckets[this.buckets.length - 1];
        if (last && last.n < this.size) {
            if (y < last.min) {
                last.min = y;
                last.minX = x;
            }
            if (y > last.max) {
                last.max = y;
                last.maxX = x;
            }
            last.n += 1;
            last.lastX = x;
            last.lastY = y;
        } else {
            this.buckets.push({n: 1, min: y, max: y, minX: x, maxX: x, lastX: x, lastY: y});
        }
        if (this.buckets.length > MAX_BUCKETS) {
            this.halve();
        }
    };

    // Two neighbouring buckets become one: each point is merged about once per doubling.
    page.Series.prototype.halve = function () {
        var merged = [];
        for (var i = 0; i < this.buckets.length; i += 2) {
            var a = this.buckets[i], b = this.buckets[i + 1];
            if (!b) {
                merged.push(a);
                continue;
            }
            merged.push({n: a.n + b.n,
                min: Math.min(a.min, b.min), minX: a.min <= b.min ? a.minX : b.minX,
                max: Math.max(a.max, b.max), maxX: a.max >= b.max ? a.maxX : b.maxX,
                lastX: b.lastX, lastY: b.lastY});
        }
        this.buckets = merged;
        this.size *= 2;
    };

    // From point `start` on, these points replace those the series had.
    page.Series.prototype.replaceFrom = function (start, xs, ys) {
        if (start < this.xs.length) {
            var keptX = this.xs.slice(0, start), keptY = this.ys.slice(0, start);
            this.xs = [];
            this.ys = [];
            this.clear();
            for (var k = 0; k < keptX.length; k++) {
                this.push(keptX[k], keptY[k]);
            }
        }
        for (var i = 0; i < xs.length; i++) {
            this.push(Number(xs[i]), Number(ys[i]));
        }
    };

    page.Series.prototype.length = function () {
        return this.xs.length;
    };

    // The points to draw, in order: a bucket of one point is that point; a larger one, its
    // lowest and highest points in the order they came. The line ends at the last point.
    page.Series.prototype.points = function () {
        var found = [];
        var final = this.buckets[this.buckets.length - 1];
        this.buckets.forEach(function (b) {
            if (b.n === 1 || b.minX === b.maxX) {
                found.push([b.minX, b.min]);
            } else if (b.minX < b.maxX) {
                found.push([b.minX, b.min], [b.maxX, b.max]);
            } else {
                found.push([b.maxX, b.max], [b.minX, b.min]);
            }
        });
        if (final && final.lastX !== found[found.length - 1][0]) {
            found.push([final.lastX, final.lastY]);
        }
        return found;
    };

    // The chart's size in CSS pixels; its viewBox follows, so a label of 11px is 11px high.
    function fit(svgElement, height) {
        var width = Math.max(280, Math.round(svgElement.getBoundingClientRect().width) || 720);
        var box = '0 0 ' + width + ' ' + height;
        if (svgElement.getAttribute('viewBox') !== box) {
            svgElement.setAttribute('viewBox', box);
        }
        return width;
    }

    function level(id, labelId, y, left, right, text) {
        var element = page.el(id);
        element.setAttribute('x1', left.toFixed(1));
        element.setAttribute('x2', right.toFixed(1));
        element.setAttribute('y1', y.toFixed(1));
        element.setAttribute('y2', y.toFixed(1));
        element.classList.remove('hidden');
        if (labelId) {
            var label = page.el(labelId);
            label.setAttribute('x', (right - 4).toFixed(1));
            label.setAttribute('y', (y - 4).toFixed(1));
            label.textContent = text;
            label.classList.remove('hidden');
        }
    }

    page.clearChart = function () {
        page.el('balance_line').setAttribute('points', '');
        page.el('chart_grid').textContent = '';
        ['chart_goal', 'chart_goal_label', 'chart_floor', 'chart_floor_label', 'chart_start'].forEach(function (name) {
            page.el(name).classList.add('hidden');
        });
        page.el('chart_x_title').textContent = '';
        page.el('chance_panel').classList.add('hidden');
        page.el('chance_chart').textContent = '';
    };

    // Fitted to the balance as played; the goal, the start and the floor are drawn where they
    // fall within that range. The x-axis counts rounds: the engine counts its points from 0 and
    // the table its rounds from 1, and `v.shift` ties the two together.
    page.drawChart = function (v) {
        var s = v.summary, series = v.chart;
        if (series.length() === 0 || s === null) {
            return;
        }
        var chartSvg = page.el('balance_chart');
        var height = 260;
        var width = fit(chartSvg, height);
        var grid = page.el('chart_grid');
        var start = Number(s.initial_balance);
        var goal = start + Number(s.goal);
        var floor = start - Number(s.max_loss);
        var lo = Math.min(series.lo, start);
        var hi = Math.max(series.hi, start);
        // A flat balance still gets a scale: one whole bet of the base unit on each side.
        var pad = Math.max((hi - lo) * 0.08, 9 * Number(s.base_unit) || 1);
        lo -= pad;
        hi += pad;
        var yTicks = page.ticks(lo, hi, 6);
        var labels = yTicks.map(page.money);
        var widest = labels.reduce(function (a, b) { return Math.max(a, b.length); }, 0);
        var left = 14 + 6.6 * widest;
        var right = width - MARGIN.right;
        var bottom = height - MARGIN.bottom;
        var shift = v.shift();
        var first = series.xs[0] + shift;
        var last = Math.max(first + 1, series.xs[series.xs.length - 1] + shift);
        function sx(round) {
            return left + (right - left) * (round - first) / (last - first);
        }
        function sy(y) {
            return bottom - (bottom - MARGIN.top) * (y - lo) / (hi - lo);
        }
        grid.textContent = '';
        yTicks.forEach(function (t, i) {
            grid.appendChild(page.svg('line', {x1: left, x2: right, y1: sy(t).toFixed(1), y2: sy(t).toFixed(1), 'class': 'chart-grid'}));
            grid.appendChild(page.svg('text', {x: left - 6, y: (sy(t) + 4).toFixed(1), 'text-anchor': 'end', 'class': 'chart-label'}, labels[i]));
        });
        var xCount = width < 480 ? 4 : 6;
        page.ticks(first, last, xCount).filter(function (t) { return t === Math.floor(t); }).forEach(function (t) {
            grid.appendChild(page.svg('line', {x1: sx(t).toFixed(1), x2: sx(t).toFixed(1), y1: bottom, y2: bottom + 4, 'class': 'chart-axis'}));
            grid.appendChild(page.svg('text', {x: sx(t).toFixed(1), y: bottom + 16, 'text-anchor': 'middle', 'class': 'chart-label chart-x-label'}, String(t)));
        });
        grid.appendChild(page.svg('line', {x1: left, x2: right, y1: bottom, y2: bottom, 'class': 'chart-axis'}));
        var title = page.el('chart_x_title');
        title.setAttribute('x', (left - 6).toFixed(1));
        title.setAttribute('y', bottom + 16);
        title.textContent = 'round';
        page.el('balance_line').setAttribute('points', series.points().map(function (p) {
            return sx(p[0] + shift).toFixed(1) + ',' + sy(p[1]).toFixed(1);
        }).join(' '));
        [['chart_goal', 'chart_goal_label', goal, 'goal ' + page.money(goal)],
            ['chart_floor', 'chart_floor_label', floor, 'floor ' + page.money(floor)],
            ['chart_start', null, start, '']].forEach(function (limit) {
            if (limit[2] >= lo && limit[2] <= hi) {
                level(limit[0], limit[1], sy(limit[2]), left, right, limit[3]);
            } else {
                page.el(limit[0]).classList.add('hidden');
                if (limit[1]) {
                    page.el(limit[1]).classList.add('hidden');
                }
            }
        });
    };

    // Said beside a chance that is not exact: the interval proven to hold it, or the Monte Carlo
    // estimate's 95% interval.
    function howFound(how) {
        if (!how || how.method === 'exact' || typeof how.low !== 'number' || typeof how.high !== 'number') {
            return '';
        }
        var range = page.percent(how.low) + ' to ' + page.percent(how.high);
        return how.method === 'monte_carlo' ? ' (a Monte Carlo estimate; 95% interval ' + range + ')' :
            ' (not exact: proven to lie between ' + range + ')';
    }

    // The live chance from here, one point a round ({round, won}, 0 to 1); once the session
    // has ended it is shown as final: the chance it had at its last round.
    page.drawChance = function (v) {
        var series = v.chance;
        if (!series.length()) {
            return;
        }
        var panel = page.el('chance_panel');
        var chart = page.el('chance_chart');
        panel.classList.remove('hidden');
        var lastRound = series.xs[series.xs.length - 1];
        var latest = series.ys[series.ys.length - 1];
        var ended = page.isEnded(v.summary);
        page.el('chance_title').textContent = ended ? 'Chance of reaching the goal, round by round (final)' :
            'Live chance from here';
        page.el('chance_text').textContent = ended ?
            'The session has ended' + (v.summary.state === 'done' && v.summary.result ?
                ': ' + v.summary.result : '') + '. Its last chance, at round ' + lastRound + ', was ' +
                page.percent(latest) + '.' :
            'Chance of reaching the goal from round ' + lastRound + ': ' + page.percent(latest) +
                howFound(v.chanceHow);
        var height = 110;
        var width = fit(chart, height);
        var left = 48, right = width - 16, top = 8, bottom = 92;
        var first = series.xs[0], last = Math.max(first + 1, lastRound);
        chart.textContent = '';
        [0, 0.5, 1].forEach(function (p) {
            var y = bottom - (bottom - top) * p;
            chart.appendChild(page.svg('line', {x1: left, x2: right, y1: y, y2: y, 'class': 'chart-grid'}));
            chart.appendChild(page.svg('text', {x: left - 6, y: y + 4, 'text-anchor': 'end', 'class': 'chart-label'}, (100 * p) + '%'));
        });
        chart.appendChild(page.svg('polyline', {'class': 'chart-line chance-line', points: series.points().map(function (c) {
            return (left + (right - left) * (c[0] - first) / (last - first)).toFixed(1) + ',' +
                (bottom - (bottom - top) * c[1]).toFixed(1);
        }).join(' ')}));
    };
}(window.HostPage = window.HostPage || {}));
