#!/usr/bin/env python3
"""Makes the README's pictures from a real run of quorvel in an 80x25 tmux pane: the title screen
at the drive prompt (docs/title-screen.svg) and the screen of a finished run (docs/finished.svg).

    tools/readme_pictures.py [path/to/quorvel]      (default: build/quorvel)

Colours that quorvel picks for the VGA palette on a 256-colour terminal are drawn in the VGA
colours themselves, so the pictures look like the PC's screen.
"""

import html
import os
import shutil
import sys
import tempfile
import time

from tmux_pane import CheckFailed, Pane

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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


def colour_rgb(colour):
    """The RGB value of a colour given by its SGR parameters (tmux_pane.Style); None: default."""
    values = [int(v) for v in colour.split(";")] if colour else []
    if not values:
        return None
    if values[0] in (38, 48):
        return xterm_rgb(values[2]) if values[1] == 5 else "#%02x%02x%02x" % tuple(values[2:5])
    number = values[0] % 10 + (8 if values[0] >= 90 else 0)
    return xterm_rgb(number)


def colours(style):
    fg = nearest_vga(colour_rgb(style.fg)) if style.fg else VGA[7]
    bg = nearest_vga(colour_rgb(style.bg)) if style.bg else VGA[0]
    if style.bold and fg in VGA[:8]:
        fg = VGA[VGA.index(fg) + 8]
    if style.reverse:
        fg, bg = bg, fg
    return fg, bg


def screen_cells(pane):
    """The cells of the pane's screen: (character, foreground, background, underline)."""
    blank = (" ", VGA[7], VGA[0], False)
    cells = [[blank] * pane.width for _ in range(pane.height)]
    x, y = 0, 0
    for ch, style in pane.styled_screen():
        if ch == "\n":
            x, y = 0, y + 1
            continue
        if x < pane.width and y < pane.height:
            fg, bg = colours(style)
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


def picture(pane, name, title):
    cursor = (int(pane.value("cursor_x")), int(pane.value("cursor_y")))
    with open(os.path.join(TOP, "docs", name), "w", encoding="utf-8") as f:
        f.write(svg(screen_cells(pane), cursor, title))
    print("docs/" + name)


def make_drive(root):
    drive = os.path.join(root, "c")
    os.makedirs(os.path.join(drive, "TARPIN"))
    with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
        f.write(b"FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH\r\n"
                b"DEVICE=C:\\TARPIN\\TARPIN.SYS /P:378\r\n")
    with open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    return drive


def main():
    quorvel = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(TOP, "build", "quorvel"))
    if not os.access(quorvel, os.X_OK):
        print(f"no quorvel at {quorvel}; build it first", file=sys.stderr)
        return 2
    os.makedirs(os.path.join(TOP, "docs"), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="quorvel-pictures-") as work:
        drive = make_drive(work)
        pane = Pane(shutil.which("tmux") or "tmux", work, quorvel)
        try:
            pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "TARPIN"))
            pane.wait_for("(A..C):")
            time.sleep(0.2)
            picture(pane, "title-screen.svg", "QUORVEL's title screen and drive prompt")
            for key, shown in (("c", "(A..C): C"), ("Enter", "Position ?"),
                               ("Enter", "Parameters for TARPIN.SYS: /P:378"),
                               ("Enter", "Finished.")):
                pane.keys(key)
                pane.wait_for(shown)
            time.sleep(0.2)
            picture(pane, "finished.svg", "QUORVEL after a finished run")
        except CheckFailed as failure:
            print(failure, file=sys.stderr)
            return 1
        finally:
            pane.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
