#!/usr/bin/env python3
"""The strip chart's pixels worked out again from docs/chart-pixels.md, apart from the program,
and checked against a screenshot of the real window.

    chart_pixels.py rows <screen.png> <colour>:<value>:<lo>:<hi>... [--min-run N]
        Each trace of a fixed reading lies on its row alone (ValueRow of the reading as float),
        over one run of columns that ends at the plot's right edge, or nowhere when that row is
        off the plot; prints each run's first column.
    chart_pixels.py playback <screen.png> <recording> <span ms> <channel>:<lo>:<hi>...
                             [--zoom F,F...] [--left N] [--shift-left M]
        The plot equals, pixel for pixel, the chart of the recording's end (the live view of
        it), or with the span "all" of the view the recording opens on (all of it, from its
        first scan on, held), zoomed by the factors F in turn about the plot's middle column;
        or of that view N presses of the chart's Left key and M of Shift+Left earlier, drawn
        by the rules: the
        envelope of each column, rows, joins, gaps and breaks, the lines into and out of the
        view, the grid of the time ticks and of the first trace's value ticks.
    chart_pixels.py same <a.png> <b.png>
        Whether both screenshots show the same plot: prints "same" or "different".

The plot is found by its frame, the 1-pixel grey rectangle just outside it.
"""
import csv
import calendar
import json
import math
import struct
import sys
import time

from match_client import read_rgb

FRAME = b"\x80\x80\x80"
BACKGROUND = 0xFFFFFF
GRID = 0xE0E0E0
PALETTE = [0x1F4FBF, 0xD01C1C, 0x10802C, 0xC26200, 0xE600A8, 0x008FB2, 0x8300B2, 0x7A6E1F,
           0xCC005F, 0x003666, 0x0F8A71, 0x7A1F49, 0x662200, 0x0000E6, 0x666666, 0x000000]
ROW_LIMIT = 1 << 30
FAR_COLUMN = 1 << 62
MIN_SPAN_US, MAX_SPAN_US = 100_000, 7 * 24 * 3600 * 1_000_000
FLT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]


# ---- The screenshot ----

def find_plot(path):
    """(pixel rows, left, top, width, height) of the plot inside its frame on the screen."""
    width, height, screen = read_rgb(path)
    lines = []
    for y in range(height):
        row = screen[y]
        x = 0
        while True:
            x = row.find(FRAME * 100, x)
            if x < 0 or x % 3 == 0:
                break
            x += 1
        if x < 0:
            continue
        left = x // 3
        right = left
        while right + 1 < width and row[3 * (right + 1):3 * (right + 2)] == FRAME:
            right += 1
        lines.append((y, left, right))
    frames = [(a, b) for a in lines for b in lines
              if b[0] > a[0] + 2 and (a[1], a[2]) == (b[1], b[2])]
    # The sides join the top and bottom lines.
    frames = [(a, b) for a, b in frames
              if all(screen[y][3 * a[1]:3 * a[1] + 3] == FRAME and
                     screen[y][3 * a[2]:3 * a[2] + 3] == FRAME for y in range(a[0], b[0] + 1))]
    if len(frames) != 1:
        raise SystemExit(f"{path}: {len(frames)} plot frames on the screen, not one")
    top, bottom = frames[0]
    return screen, top[1] + 1, top[0] + 1, top[2] - top[1] - 1, bottom[0] - top[0] - 1


def plot_pixels(path):
    """The plot's pixels as rows of 0xRRGGBB, with its width and height."""
    screen, left, top, width, height = find_plot(path)
    pixels = []
    for y in range(top, top + height):
        line = screen[y]
        pixels.append([int.from_bytes(line[3 * x:3 * x + 3], "big")
                       for x in range(left, left + width)])
    return pixels, width, height


# ---- The rules (controls/chartmath/ChartMath.h) ----

def kept(reading):
    """The history's float of a reading: NaN for a gap, the nearest float, beyond float's range
    the greatest of its sign."""
    if reading is None or not math.isfinite(reading):
        return math.nan
    try:
        return struct.unpack("<f", struct.pack("<f", reading))[0]
    except OverflowError:
        return math.copysign(FLT_MAX, reading)


def value_row(value, lo, hi, height):
    """ValueRow: floor((Hi - v) / (Hi - Lo) × (Height - 1) + 0.5), each step a double."""
    if math.isnan(value) or not lo < hi or not math.isfinite(hi - lo):
        return ROW_LIMIT
    if height <= 1:
        return 0
    row = hi - value
    row = row / (hi - lo)
    row = row * float(height - 1)
    row = row + 0.5
    if row < -ROW_LIMIT:
        return -ROW_LIMIT
    if row > ROW_LIMIT:
        return ROW_LIMIT
    return math.floor(row)


def join_row(y0, y1, c, c2, k):
    """JoinRow: y0 + (y1 - y0) × (k - c) / (c2 - c), halves away from zero, exactly."""
    if k <= c or c2 <= c:
        return y0
    if k >= c2:
        return y1
    q, r = divmod(abs(y1 - y0) * (k - c), c2 - c)
    if 2 * r >= c2 - c:
        q += 1
    return y0 - q if y1 < y0 else y0 + q


POWERS = [1.0]
for _ in range(308):
    POWERS.append(POWERS[-1] * 10)


def value_ticks(lo, hi, max_ticks):
    """ValueTicks' values: the multiples of the smallest step m × 10^k (m 1, 2, 5) that gives at
    most max_ticks of them in [lo, hi]."""
    if max_ticks < 1 or not lo < hi or not math.isfinite(hi - lo):
        return []
    exact = 9007199254740992.0 - 16
    reach = max(abs(lo), abs(hi))
    for k in range(-300, 308):
        unit = 1 / POWERS[-k] if k < 0 else POWERS[k]
        if reach / unit >= exact:
            continue
        for m in (1, 2, 5):
            step = float(m) * unit
            if (hi - lo) / step > max_ticks + 2.0:
                continue

            def tick(i):
                return float(i * m) / POWERS[-k] if k < 0 else float(i * m) * POWERS[k]
            first, last = math.ceil(lo / step), math.floor(hi / step)
            while tick(first - 1) >= lo:
                first -= 1
            while tick(first) < lo:
                first += 1
            while tick(last + 1) <= hi:
                last += 1
            while tick(last) > hi:
                last -= 1
            if last - first + 1 > max_ticks:
                continue
            return [tick(i) for i in range(first, last + 1)]
    return []


TIME_STEPS_S = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600,
                43200]
DAY_US = 86400 * 1_000_000


def time_tick_columns(start, end, width, min_spacing, origin):
    """TimeTicks' columns, elapsed labels from origin: every multiple of the smallest step that
    keeps min_spacing columns between ticks."""
    span = end - start
    needed = max(min_spacing, 1) * span
    step = next((s * 1_000_000 for s in TIME_STEPS_S if s * 1_000_000 * width >= needed), 0)
    days = 1
    while step == 0:
        step = next((m * days * DAY_US for m in (1, 2, 5)
                     if m * days * DAY_US * width >= needed), 0)
        days *= 10
    ahead = (origin - start) % step
    columns = []
    while ahead < span:
        columns.append(ahead * width // span)
        ahead += step
    return columns


# ---- The recording as the history holds it (playback/RecordingReader.h) ----

def utc_ms(text):
    """ "2024-05-01T12:34:56.789Z" as ms since 1970."""
    stamp = time.strptime(text[:19], "%Y-%m-%dT%H:%M:%S")
    assert text[19] == "." and text[23:] == "Z", text
    return calendar.timegm(stamp) * 1000 + int(text[20:23])


def reading_of(value):
    if value is None or value == "":
        return None
    if isinstance(value, str):
        return {"NaN": math.nan, "+Inf": math.inf, "-Inf": -math.inf}.get(value) or float(value)
    return float(value)


def read_recording(path):
    """The scans: (time µs, break before, {column name: float reading}) in file order."""
    rows = []
    with open(path, encoding="utf-8", newline="") as f:
        if path.endswith(".csv"):
            reader = csv.reader(f)
            names = next(reader)
            assert names[:2] == ["scan", "time"], names[:2]
            for fields in reader:
                rows.append((int(fields[0]), fields[1],
                             dict(zip(names[2:], (reading_of(v) for v in fields[2:])))))
        else:
            for line in f:
                obj = json.loads(line)
                rows.append((obj.pop("scan"), obj.pop("time"),
                             {name: reading_of(v) for name, v in obj.items()}))
    scans = []
    newest = None
    for i, (scan, stamp, values) in enumerate(rows):
        t = utc_ms(stamp) * 1000
        # A time before the newest is taken as the newest's; a scan number out of turn starts a
        # new run.
        newest = t if newest is None else max(newest, t)
        brk = i > 0 and scan != rows[i - 1][0] + 1
        scans.append((newest, brk, {name: kept(v) for name, v in values.items()}))
    return scans


# ---- The chart (controls/chartmath/ChartRaster.h, chart/ChartView.h) ----

class Column:
    """An envelope entry: the scans [begin, end) with their extremes, first and last readings."""

    def __init__(self, scans, name, begin, end):
        self.begin, self.end = begin, end
        readings = [scans[i][2][name] for i in range(begin, end)]
        finite = [r for r in readings if math.isfinite(r)]
        self.low = min(finite) if finite else None
        self.high = max(finite) if finite else None
        self.first, self.last = readings[0], readings[-1]
        self.brk = scans[begin][1]


def envelope(scans, name, start, duration, columns):
    """{column number: Column} of the scans with start + c × duration <= time < ... + duration."""
    spans = {}
    for i, (t, _, _) in enumerate(scans):
        c = (t - start) // duration
        if c in columns:
            b, e = spans.get(c, (i, i))
            spans[c] = (b, i + 1)
    return {c: Column(scans, name, b, e) for c, (b, e) in spans.items()}


def joined(a, b):
    return a.end == b.begin and math.isfinite(a.last) and math.isfinite(b.first) and not b.brk


def whole_view(scans, width):
    """The view a recording opens on, (start, span): its first scan in column 0 and its last
    within the plot, at the shortest span that does it within the zoom's limits."""
    first, last = scans[0][0], scans[-1][0]
    column = (last - first) // width + 1
    span = MAX_SPAN_US if column > MAX_SPAN_US // width else column * width
    return first, min(max(span, MIN_SPAN_US), MAX_SPAN_US)


def zoomed(start, span, width, factor):
    """A held view zoomed by factor about its middle column, whose time stays where it is."""
    new = min(max(round(span * factor), MIN_SPAN_US), MAX_SPAN_US)
    if new == span:
        return start, span
    anchor = width // 2
    at = start + anchor * max(1, span // width)
    return at - anchor * max(1, new // width), new


def draw(scans, traces, span_us, width, height, panned=0, start=None):
    """The plot's pixels of the live view of the recording, whose last column holds the newest
    scan, or of the view from start; moved panned columns later. traces: (column name, lo, hi)
    in order."""
    d = max(1, span_us // width)
    if start is None:
        start = (scans[-1][0] // d + 1 - width + panned) * d
    else:
        start += panned * d
    end = start + width * d
    pixels = [[BACKGROUND] * width for _ in range(height)]

    def fill(x, y0, y1, colour):
        for y in range(max(min(y0, y1), 0), min(max(y0, y1), height - 1) + 1):
            pixels[y][x] = colour

    # The grid: the time ticks' columns from the first scan on, the first trace's value ticks.
    for x in time_tick_columns(start, end, width, 90, scans[0][0]):
        for y in range(height):
            pixels[y][x] = GRID
    _, lo, hi = traces[0]
    for tick in value_ticks(lo, hi, max(2, height // 40)):
        y = value_row(tick, lo, hi, height)
        if 0 <= y < height:
            pixels[y] = [GRID] * width

    times = [t for t, _, _ in scans]
    before = max((i for i, t in enumerate(times) if t < start), default=None)
    after = min((i for i, t in enumerate(times) if t >= end), default=None)
    for index, (name, lo, hi) in enumerate(traces):
        colour = PALETTE[index % len(PALETTE)]

        def row(reading):
            return value_row(reading, lo, hi, height)

        inside = envelope(scans, name, start, d, set(range(width)))
        line = []  # (column number, Column) with scans, the ones off the view included
        if before is not None:
            c = (times[before] - start) // d
            line.append((max(c, -FAR_COLUMN), envelope(scans, name, start, d, {c})[c]))
        line += sorted(inside.items())
        if after is not None:
            c = (times[after] - start) // d
            line.append((min(c, FAR_COLUMN), envelope(scans, name, start, d, {c})[c]))
        for (c, a), (c2, b) in zip(line, line[1:]):
            if not joined(a, b):
                continue
            y0, y1 = row(a.last), row(b.first)
            for k in range(max(c + 1, 0), min(c2, width - 1) + 1):
                fill(k, join_row(y0, y1, c, c2, k - 1), join_row(y0, y1, c, c2, k), colour)
        # A trace is one colour: its lines and its columns' extremes in any order.
        for c, col in inside.items():
            if col.low is not None:
                fill(c, row(col.low), row(col.high), colour)
    return pixels, start, end


# ---- Checks ----

def colour_name(c):
    return f"#{c:06X}"


def check_rows(path, traces_given, min_run):
    pixels, width, height = plot_pixels(path)
    failed = False
    runs = []
    for given in traces_given:
        colour, value, lo, hi = given.split(":")
        colour = int(colour, 16)
        want = value_row(kept(float(value)), float(lo), float(hi), height)
        found = {}
        for y in range(height):
            xs = [x for x in range(width) if pixels[y][x] == colour]
            if xs:
                found[y] = xs
        if not 0 <= want < height:
            # Off the plot: not drawn at all.
            if found:
                print(f"{colour_name(colour)} (value {value} on {lo}..{hi}, row {want}): drawn on "
                      f"rows {sorted(found)} of {height}", file=sys.stderr)
                failed = True
            continue
        if list(found) != [want]:
            print(f"{colour_name(colour)} (value {value} on {lo}..{hi}): on rows {sorted(found)}, "
                  f"not row {want} alone of {height}", file=sys.stderr)
            failed = True
            continue
        xs = found[want]
        if xs != list(range(xs[0], width)) or width - xs[0] < min_run:
            print(f"{colour_name(colour)}: columns {xs[0]}..{xs[-1]} ({len(xs)} of them), not one "
                  f"run of {min_run} or more ending at column {width - 1}", file=sys.stderr)
            failed = True
            continue
        runs.append(xs[0])
    print(f"plot {width} x {height}; runs from columns " + " ".join(map(str, runs)))
    return 1 if failed else 0


def check_playback(path, recording, span_ms, traces_given, zooms, left_keys, shift_left_keys):
    pixels, width, height = plot_pixels(path)
    scans = read_recording(recording)
    traces = []
    for given in traces_given:
        channel, lo, hi = given.split(":")
        traces.append((f"ch{channel}", float(lo), float(hi)))
    # The chart's Left key pans a tenth of the plot earlier, Shift+Left one column; both hold
    # the view.
    panned = -left_keys * max(1, width // 10) - shift_left_keys
    if span_ms == "all":
        start, span_us = whole_view(scans, width)
        for factor in zooms:
            start, span_us = zoomed(start, span_us, width, factor)
        held = True
    else:
        start, span_us = None, min(max(int(span_ms) * 1000, MIN_SPAN_US), MAX_SPAN_US)
        held = panned != 0
    expected, start, end = draw(scans, traces, span_us, width, height, panned, start)

    def compared(x, y):
        # A held view says "Paused" in the plot's top right corner, over the pixels.
        return not (held and x >= width - 70 and y < 24)
    wrong = [(x, y) for y in range(height) for x in range(width)
             if pixels[y][x] != expected[y][x] and compared(x, y)]
    coloured = sum(1 for line in expected for p in line if p not in (BACKGROUND, GRID))
    shown = sum(1 for t, _, _ in scans if start <= t < end)
    print(f"plot {width} x {height}, {shown} of {len(scans)} scans over [{start}, {end}) µs, "
          f"{coloured} trace pixels; {len(wrong)} differ")
    for x, y in wrong[:20]:
        print(f"  ({x}, {y}): {colour_name(pixels[y][x])}, expected {colour_name(expected[y][x])}",
              file=sys.stderr)
    if coloured == 0:
        print("no trace pixel expected: nothing was compared", file=sys.stderr)
        return 1
    return 1 if wrong else 0


def main():
    command = sys.argv[1]
    if command == "rows":
        args = sys.argv[3:]
        min_run = 2
        if "--min-run" in args:
            i = args.index("--min-run")
            min_run = int(args[i + 1])
            del args[i:i + 2]
        return check_rows(sys.argv[2], args, min_run)
    if command == "playback":
        args = sys.argv[5:]
        keys = {"--left": 0, "--shift-left": 0}
        for option in keys:
            if option in args:
                i = args.index(option)
                keys[option] = int(args[i + 1])
                del args[i:i + 2]
        zooms = []
        if "--zoom" in args:
            i = args.index("--zoom")
            zooms = [float(f) for f in args[i + 1].split(",")]
            del args[i:i + 2]
        return check_playback(sys.argv[2], sys.argv[3], sys.argv[4], args, zooms, keys["--left"],
                              keys["--shift-left"])
    if command == "same":
        a, b = plot_pixels(sys.argv[2]), plot_pixels(sys.argv[3])
        print("same" if a == b else "different")
        return 0
    raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    sys.exit(main())
