#!/usr/bin/env python3
"""Finds the reference window's rows in a screenshot and checks them pixel for pixel.

    match_client.py <screen.png> <reference.png> <rows.txt> [<channel>=<fraction>...]

rows.txt holds "x y width height" of the rows in the reference picture (client coordinates),
then lines "bar <channel> x y width height". Each <channel>=<fraction> checks, apart from the
reference, that the channel's bar on screen is tinted over that fraction of its inside (to a
pixel), so a fault shared by the program and the reference tool does not pass unseen.
The client area's place on screen is not known beforehand (Wine draws the frame and menu bar
itself), so the rows' most varied line is searched for, then every pixel of the rows compared.
"""
import subprocess
import sys


def read_rgb(path):
    """The picture as (width, height, rows of RGB bytes), through ImageMagick's PPM."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit RGB picture")
    width, height = int(fields[1]), int(fields[2])
    stride = width * 3
    return width, height, [data[pos + y * stride:pos + (y + 1) * stride] for y in range(height)]


def main():
    screen_path, reference_path, rows_path = sys.argv[1:4]
    _, screen_h, screen = read_rgb(screen_path)
    _, _, reference = read_rgb(reference_path)
    lines = open(rows_path).read().splitlines()
    x, y, w, h = (int(v) for v in lines[0].split())
    bars = {}
    for line in lines[1:]:
        fields = line.split()
        bars[int(fields[1])] = tuple(int(v) for v in fields[2:6])
    wanted = [line[x * 3:(x + w) * 3] for line in reference[y:y + h]]
    if not wanted or not wanted[0]:
        print("match_client: the rows are empty", file=sys.stderr)
        return 1
    # The line with the most distinct colours fits in fewest places.
    anchor = max(range(h), key=lambda i: len({wanted[i][p:p + 3] for p in range(0, w * 3, 3)}))
    places = []
    best = (-1, None)
    for sy in range(anchor, screen_h - h + anchor + 1):
        start = 0
        while True:
            found = screen[sy].find(wanted[anchor], start)
            if found < 0:
                break
            start = found + 1
            if found % 3:
                continue
            top = sy - anchor
            same = sum(screen[top + i][found:found + w * 3] == wanted[i] for i in range(h))
            best = max(best, (same, (found // 3, top)))
            if same == h:
                places.append((found // 3, top))
    if len(places) != 1:
        print(f"match_client: the {w} x {h} rows appear {len(places)} times on screen, not once",
              file=sys.stderr)
        if best[1] is not None:
            print(f"match_client: best place {best[1]}: {best[0]} of {h} lines equal",
                  file=sys.stderr)
        return 1
    print(f"rows found on screen at {places[0]}, {w} x {h} pixels equal")
    left, top = places[0][0] - x, places[0][1] - y
    failed = 0
    for expectation in sys.argv[4:]:
        channel, fraction = expectation.split("=")
        bx, by, bw, bh = bars[int(channel)]
        # The middle line inside the one-pixel border.
        line = screen[top + by + bh // 2]
        inside = range(left + bx + 1, left + bx + bw - 1)
        tinted = sum(1 for px in inside
                     if line[3 * px + 2] > line[3 * px] + 40 and line[3 * px + 2] > line[3 * px + 1] + 40)
        expected = float(fraction) * len(inside)
        if abs(tinted - expected) > 1:
            print(f"match_client: channel {channel}: {tinted} of {len(inside)} pixels tinted,"
                  f" expected {expected:.1f}", file=sys.stderr)
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
