#!/usr/bin/env python3
"""Turns a tmux pane captured with colours (capture-pane -p -e) into an SVG picture of the screen.

    readme_pictures_svg.py CAPTURE OUT.svg [--columns 80] [--rows 25] [--cursor X,Y]
                           [--title TEXT]

Colours that quorvel picks for the VGA palette on a 256-colour terminal are drawn in the VGA
colours themselves, so the picture looks like the PC's screen.
"""

import argparse
import html
import re

VGA = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
       "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]
ANSI_TO_VGA = [0, 4, 2, 6, 1, 5, 3, 7]
CUBE = [0, 95, 135, 175, 215, 255]
CELL_WIDTH, CELL_HEIGHT, FONT_SIZE = 9, 18, 15


def xterm_rgb(index):
    if index < 16:
        return VGA[ANSI_TO_VGA[index % 8] + (8 if index >= 8 else 0)]
    if index < 232:
        i = index - 16
        return "#%02x%02x%02x" % (CUBE[i // 36], CUBE[(i // 6) % 6], CUBE[i % 6])
    level = 8 + 10 * (index - 232)
    return "#%02x%02x%02x" % (level, level, level)


def nearest_vga(rgb):
    """The VGA colour closest to an RGB value: quorvel's 256-colour choices map back exactly."""
    r, g, b = (int(rgb[i:i + 2], 16) for i in (1, 3, 5))

    def distance(colour):
        cr, cg, cb = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
        return (cr - r) ** 2 + (cg - g) ** 2 + (cb - b) ** 2
    return min(VGA, key=distance)


class Style:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg = None, None
        self.bold = self.reverse = self.underline = False

    def apply(self, parameters):
        values = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 22:
                self.bold = False
            elif v == 4:
                self.underline = True
            elif v == 24:
                self.underline = False
            elif v == 7:
                self.reverse = True
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = xterm_rgb(v - 30)
            elif 90 <= v <= 97:
                self.fg = xterm_rgb(v - 90 + 8)
            elif 40 <= v <= 47:
                self.bg = xterm_rgb(v - 40)
            elif 100 <= v <= 107:
                self.bg = xterm_rgb(v - 100 + 8)
            elif v == 39:
                self.fg = None
            elif v == 49:
                self.bg = None
            elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
                colour = xterm_rgb(values[i + 2])
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += 2
            elif v in (38, 48) and i + 4 < len(values) and values[i + 1] == 2:
                colour = "#%02x%02x%02x" % tuple(values[i + 2:i + 5])
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += 4
            i += 1

    def colours(self):
        fg = nearest_vga(self.fg) if self.fg else VGA[7]
        bg = nearest_vga(self.bg) if self.bg else VGA[0]
        if self.bold and fg in VGA[:8]:
            fg = VGA[VGA.index(fg) + 8]
        if self.reverse:
            fg, bg = bg, fg
        return fg, bg


def parse(capture, columns, rows):
    """The cells of the captured screen: (character, foreground, background, underline)."""
    blank = (" ", VGA[7], VGA[0], False)
    cells = [[blank] * columns for _ in range(rows)]
    style = Style()
    for y, line in enumerate(capture.split("\n")[:rows]):
        x = 0
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                style.apply(token[2:-1])
                continue
            for ch in token:
                if x < columns:
                    fg, bg = style.colours()
                    cells[y][x] = (ch, fg, bg, style.underline)
                x += 1
    return cells


def svg(cells, cursor, title):
    rows, columns = len(cells), len(cells[0])
    width, height = columns * CELL_WIDTH, rows * CELL_HEIGHT
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" role="img">']
    if title:
        out.append(f"<title>{html.escape(title)}</title>")
    out.append(f'<rect width="{width}" height="{height}" fill="{VGA[0]}"/>')
    for y, row in enumerate(cells):  # backgrounds, one rectangle per run of a colour
        x = 0
        while x < columns:
            end = x
            while end < columns and row[end][2] == row[x][2]:
                end += 1
            if row[x][2] != VGA[0]:
                out.append(f'<rect x="{x * CELL_WIDTH}" y="{y * CELL_HEIGHT}" '
                           f'width="{(end - x) * CELL_WIDTH}" height="{CELL_HEIGHT}" '
                           f'fill="{row[x][2]}"/>')
            x = end
    out.append(f'<g font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" '
               f'font-size="{FONT_SIZE}" xml:space="preserve">')
    for y, row in enumerate(cells):  # text, one element per run of a colour, fitted to the cells
        x = 0
        baseline = y * CELL_HEIGHT + CELL_HEIGHT - 5
        while x < columns:
            end = x
            while end < columns and row[end][1] == row[x][1] and row[end][3] == row[x][3]:
                end += 1
            text = "".join(cell[0] for cell in row[x:end])
            if text.strip():
                decoration = ' text-decoration="underline"' if row[x][3] else ""
                out.append(f'<text x="{x * CELL_WIDTH}" y="{baseline}" fill="{row[x][1]}" '
                           f'textLength="{(end - x) * CELL_WIDTH}" '
                           f'lengthAdjust="spacingAndGlyphs"{decoration}>'
                           f"{html.escape(text)}</text>")
            x = end
    out.append("</g>")
    if cursor:
        cx, cy = cursor
        if 0 <= cy < rows and 0 <= cx < columns:
            out.append(f'<rect x="{cx * CELL_WIDTH}" y="{cy * CELL_HEIGHT + CELL_HEIGHT - 4}" '
                       f'width="{CELL_WIDTH}" height="2" fill="{cells[cy][cx][1]}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("output")
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--cursor")
    parser.add_argument("--title")
    options = parser.parse_args()
    with open(options.capture, encoding="utf-8") as f:
        cells = parse(f.read(), options.columns, options.rows)
    cursor = tuple(int(v) for v in options.cursor.split(",")) if options.cursor else None
    with open(options.output, "w", encoding="utf-8") as f:
        f.write(svg(cells, cursor, options.title))


if __name__ == "__main__":
    main()
