#!/usr/bin/env python3
"""Draws the window's small pictures and the GIF pictures shipped with the
program and the demo, with nothing but the standard library.

    python3 res/make_pictures.py

writes res/*.png (tool buttons, list marks, scroll arrows), res/noimg.gif,
demo-mods/*/preview.gif and the application icon: res/icons/hicolor/*/apps/
(PNG at the sizes desktop themes use, and a scalable SVG of the same
drawing). The outputs are committed; run this only after changing a drawing.
"""

import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "res")

PAGE = (26, 29, 45)  # background of the pages
SAMPLES = 4  # supersampling per axis


def rgb(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


# --- shapes: functions (x, y) -> bool on a continuous plane ----------------

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(shape_outer, shape_inner):
    return lambda x, y: shape_outer(x, y) and not shape_inner(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def segment(ax, ay, bx, by, half_width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
        t = min(max(t, 0.0), 1.0)
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2
    return inside


def polygon(points):
    def inside(x, y):
        n = len(points)
        hit = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def vertical(top, bottom, y0, y1):
    """A colour function: a vertical gradient between y0 and y1."""
    return lambda x, y: mix(top, bottom, min(max((y - y0) / (y1 - y0), 0), 1))


def solid(colour):
    return lambda x, y: colour


# --- raster ----------------------------------------------------------------

def render(width, height, layers):
    """layers: (shape, colour function) painted in order. Returns rows of
    (r, g, b, a) with antialiased edges."""
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape, paint in layers:
                        if shape(x, y):
                            colour = paint(x, y)
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = SAMPLES * SAMPLES
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                            round(acc[2] / acc[3]), round(255 * acc[3] / n)))
        pixels.append(row)
    return pixels


def write_png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return (struct.pack(">I", len(data)) + body +
                struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


# --- GIF -------------------------------------------------------------------

def lzw(indices, min_code_size):
    """GIF's variable-width LZW, as giflib writes it."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    state = {"acc": 0, "bits": 0, "width": min_code_size + 1,
             "next": end + 1}

    def emit(code):
        state["acc"] |= code << state["bits"]
        state["bits"] += state["width"]
        while state["bits"] >= 8:
            out.append(state["acc"] & 0xFF)
            state["acc"] >>= 8
            state["bits"] -= 8
        if state["next"] >= (1 << state["width"]) and state["width"] < 12:
            state["width"] += 1

    def reset():
        state["width"] = min_code_size + 1
        state["next"] = end + 1
        return {bytes([i]): i for i in range(clear)}

    table = reset()
    emit(clear)
    word = b""
    for index in indices:
        grown = word + bytes([index])
        if grown in table:
            word = grown
            continue
        emit(table[word])
        if state["next"] >= 4095:
            emit(clear)
            table = reset()
        else:
            table[grown] = state["next"]
            state["next"] += 1
        word = bytes([index])
    if word:
        emit(table[word])
    emit(end)
    if state["bits"]:
        out.append(state["acc"] & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        out.append(len(part))
        out += part
    out.append(0)
    return bytes(out)


def write_gif(path, frames, delay_cs=10, background=None):
    """frames: lists of rows of (r, g, b, a). Pixels under half coverage
    become transparent; the others are blended over `background` (the
    colour the picture is shown on) so edges stay smooth."""
    height = len(frames[0])
    width = len(frames[0][0])
    flat_frames = []
    palette = {}
    for pixels in frames:
        flat = []
        for row in pixels:
            for r, g, b, a in row:
                if a < 128 and background is not None:
                    flat.append(None)
                    continue
                if background is not None:
                    t = a / 255
                    r, g, b = mix(background, (r, g, b), t)
                colour = (r & 0xF8, g & 0xF8, b & 0xF8)
                palette.setdefault(colour, len(palette) + 1)
                flat.append(colour)
        flat_frames.append(flat)
    if len(palette) > 255:
        raise SystemExit(f"{path}: {len(palette)} colours, too many")
    bits = max(2, math.ceil(math.log2(len(palette) + 1)))
    size = 1 << bits
    table = bytearray(3 * size)
    for colour, index in palette.items():
        table[3 * index:3 * index + 3] = bytes(colour)

    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0)
    gif += table
    if len(frames) > 1:  # loop for ever
        gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for flat in flat_frames:
        transparent = background is not None
        gif += struct.pack("<BBBBHBB", 0x21, 0xF9, 4,
                           (2 << 2) | (1 if transparent else 0), delay_cs, 0, 0)
        gif += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        indices = [0 if c is None else palette[c] for c in flat]
        gif.append(bits)
        gif += sub_blocks(lzw(indices, bits))
    gif += b"\x3B"
    with open(path, "wb") as out:
        out.write(gif)


# --- the pictures ------------------------------------------------------------

def button_plus():
    light, dark, edge = rgb("#8CF08F"), rgb("#2C9A3A"), rgb("#134A1B")
    outer = union(rounded(6, 1.5, 11, 15.5, 1.2), rounded(1.5, 6, 15.5, 11, 1.2))
    inner = union(rounded(7, 2.5, 10, 14.5, 0.6), rounded(2.5, 7, 14.5, 10, 0.6))
    return render(17, 17, [(outer, solid(edge)),
                           (inner, vertical(light, dark, 2.5, 14.5))])


def button_minus():
    light, dark, edge = rgb("#FF8A7A"), rgb("#C62A1E"), rgb("#5C0E08")
    return render(17, 17, [(rounded(1.5, 6, 15.5, 11, 1.5), solid(edge)),
                           (rounded(2.5, 7, 14.5, 10, 0.8),
                            vertical(light, dark, 7, 10))])


def button_boxes(filled):
    """Three stacked mark boxes, each with an entry line beside it."""
    frame, fill_top, fill_bottom = rgb("#BFE9FB"), rgb("#6FD3FF"), rgb("#1F8FC4")
    empty_frame, line = rgb("#9AA2C8"), rgb("#7E86AA")
    layers = []
    for i, on in enumerate(filled):
        y = 1.5 + 5.2 * i
        box = rounded(1.5, y, 6.3, y + 4.4, 0.8)
        hole = rounded(2.5, y + 1, 5.3, y + 3.4, 0.3)
        if on:
            layers.append((box, solid(frame)))
            layers.append((hole, vertical(fill_top, fill_bottom, y + 1, y + 3.4)))
        else:
            layers.append((ring(box, hole), solid(empty_frame)))
        layers.append((rect(8.5, y + 1.5, 16, y + 3), solid(line)))
    return render(17, 17, layers)


def mark(checked, hover=False):
    frame = rgb("#A8B0D8") if hover else rgb("#6E769C")
    box = rounded(0.5, 0.5, 12.5, 12.5, 2)
    hole = rounded(1.5, 1.5, 11.5, 11.5, 1.4)
    layers = [(box, solid(frame)),
              (hole, vertical(rgb("#0B0D18"), rgb("#181C2E"), 1.5, 11.5))]
    if checked:
        tick = union(segment(3.2, 6.6, 5.4, 9.0, 1.05),
                     segment(5.4, 9.0, 9.9, 3.6, 1.05))
        layers.append((tick, solid(rgb("#6FD3FF"))))
    return render(13, 13, layers)


def arrow(up):
    colour = rgb("#AEB4CF")
    points = [(1, 5.5), (4.5, 1.5), (8, 5.5)] if up else [(1, 1.5), (4.5, 5.5), (8, 1.5)]
    return render(9, 7, [(polygon(points), solid(colour))])


def no_picture():
    """A framed landscape crossed out: there is no screenshot."""
    frame, sky, hill, far = rgb("#6E769C"), rgb("#2A3050"), rgb("#4C5478"), rgb("#3A4164")
    sun, slash, slash_edge = rgb("#C9B458"), rgb("#D0463C"), rgb("#5A1410")
    x0, y0, x1, y1 = 26, 38, 119, 107
    outer = rounded(x0, y0, x1, y1, 6)
    inner = rounded(x0 + 4, y0 + 4, x1 - 4, y1 - 4, 3)
    clip = inner
    far_hills = polygon([(x0 + 4, 92), (52, 68), (70, 84), (96, 60), (x1 - 4, 78),
                         (x1 - 4, y1 - 4), (x0 + 4, y1 - 4)])
    near_hills = polygon([(x0 + 4, 100), (46, 84), (64, 96), (84, 80),
                          (x1 - 4, 98), (x1 - 4, y1 - 4), (x0 + 4, y1 - 4)])
    layers = [
        (outer, solid(frame)),
        (inner, vertical(sky, rgb("#1F2440"), y0, y1)),
        (lambda x, y: clip(x, y) and circle(92, 56, 8)(x, y), solid(sun)),
        (lambda x, y: clip(x, y) and far_hills(x, y), solid(far)),
        (lambda x, y: clip(x, y) and near_hills(x, y), solid(hill)),
        (segment(36, 112, 109, 33, 5.5), solid(slash_edge)),
        (segment(36, 112, 109, 33, 3.8), vertical(rgb("#F06A5E"), slash, 33, 112)),
    ]
    return render(145, 145, layers)


def preview(seed_colour, frames=8):
    """A small animated screenshot stand-in: a radar sweep over a grid."""
    base = rgb(seed_colour)
    dark = mix(base, (0, 0, 0), 0.82)
    grid = mix(base, (0, 0, 0), 0.55)
    out = []
    for f in range(frames):
        angle = 2 * math.pi * f / frames
        cx, cy, r = 60, 45, 38
        ex, ey = cx + r * math.cos(angle), cy + r * math.sin(angle)

        def swept(x, y, a=angle):
            d = math.atan2(y - cy, x - cx) % (2 * math.pi)
            lag = (a - d) % (2 * math.pi)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and lag < 0.9

        layers = [
            (rect(0, 0, 120, 90), vertical(dark, mix(dark, (0, 0, 0), 0.4), 0, 90)),
            (lambda x, y: (int(x) % 15 == 0 or int(y) % 15 == 0), solid(grid)),
            (ring(circle(cx, cy, r), circle(cx, cy, r - 1.5)), solid(base)),
            (ring(circle(cx, cy, r / 2), circle(cx, cy, r / 2 - 1)), solid(grid)),
            (swept, solid(mix(base, dark, 0.45))),
            (segment(cx, cy, ex, ey, 1.0), solid(mix(base, (255, 255, 255), 0.4))),
            (circle(cx + 14, cy - 12, 2.2), solid((240, 220, 120))),
        ]
        out.append(render(120, 90, layers))
    return out


# --- the application icon ----------------------------------------------------
# A zipped mod package on a tile of the window's navy, with the green plus of
# the install button. Drawn once on a 256-unit plane from a few primitives,
# so that the same drawing becomes PNG at every size and a scalable SVG.

ICON_ID = "org.mirvald.ModManager"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def icon_parts(detailed):
    """(primitive, paint) pairs, painted in order. Primitives: ("rrect", x0,
    y0, x1, y1, r), ("circle", cx, cy, r), ("poly", points). Paints:
    ("solid", hex) or ("vgrad", top hex, bottom hex, y0, y1)."""
    parts = [
        (("rrect", 12, 12, 244, 244, 44), ("solid", "#4A5380")),
        (("rrect", 20, 20, 236, 236, 37), ("vgrad", "#272C45", "#0E101B", 20, 236)),
        (("rrect", 64, 20, 192, 26, 3), ("solid", "#4FB8F0")),
        # the package: lid and body with dark edges
        (("rrect", 50, 98, 206, 210, 12), ("solid", "#1A1D2D")),
        (("rrect", 56, 104, 200, 204, 8), ("vgrad", "#A8B0D8", "#565E88", 104, 204)),
        (("rrect", 40, 66, 216, 114, 12), ("solid", "#1A1D2D")),
        (("rrect", 46, 72, 210, 108, 7), ("vgrad", "#D6DAEA", "#7E86AA", 72, 108)),
    ]
    # the zip fastener down the middle
    if detailed:
        parts.append((("rrect", 119, 72, 137, 204, 2), ("solid", "#1F2440")))
        for i, y in enumerate(range(76, 200, 10)):
            x = 115 if i % 2 == 0 else 128
            parts.append((("rrect", x, y, x + 13, y + 6, 1.5),
                          ("vgrad", "#BFE9FB", "#1F8FC4", y, y + 6)))
        parts.append((("rrect", 116, 146, 140, 182, 5), ("solid", "#1A1D2D")))
        parts.append((("rrect", 120, 150, 136, 178, 3),
                      ("vgrad", "#BFE9FB", "#4FB8F0", 150, 178)))
    else:
        parts.append((("rrect", 116, 72, 140, 204, 3),
                      ("vgrad", "#BFE9FB", "#1F8FC4", 72, 204)))
    # the install button's green plus, bottom right
    cx, cy, arm, half = 188, 188, 42, 14
    edge = 7
    for (x0, y0, x1, y1) in ((cx - half, cy - arm, cx + half, cy + arm),
                             (cx - arm, cy - half, cx + arm, cy + half)):
        parts.append((("rrect", x0 - edge, y0 - edge, x1 + edge, y1 + edge, 9),
                      ("solid", "#134A1B")))
    for (x0, y0, x1, y1) in ((cx - half, cy - arm, cx + half, cy + arm),
                             (cx - arm, cy - half, cx + arm, cy + half)):
        parts.append((("rrect", x0, y0, x1, y1, 5),
                      ("vgrad", "#8CF08F", "#2C9A3A", cy - arm, cy + arm)))
    return parts


def icon_pixels(size):
    k = size / 256
    layers = []
    for shape, paint in icon_parts(detailed=size >= 32):
        if shape[0] == "rrect":
            _, x0, y0, x1, y1, r = shape
            inside = rounded(x0 * k, y0 * k, x1 * k, y1 * k, r * k)
        elif shape[0] == "circle":
            _, cx, cy, r = shape
            inside = circle(cx * k, cy * k, r * k)
        else:
            inside = polygon([(x * k, y * k) for x, y in shape[1]])
        if paint[0] == "solid":
            colour = solid(rgb(paint[1]))
        else:
            colour = vertical(rgb(paint[1]), rgb(paint[2]), paint[3] * k, paint[4] * k)
        layers.append((inside, colour))
    return render(size, size, layers)


def icon_svg():
    defs, body = [], []
    for n, (shape, paint) in enumerate(icon_parts(detailed=True)):
        if paint[0] == "solid":
            fill = paint[1]
        else:
            defs.append(f'    <linearGradient id="g{n}" gradientUnits="userSpaceOnUse" '
                        f'x1="0" y1="{paint[3]}" x2="0" y2="{paint[4]}">'
                        f'<stop offset="0" stop-color="{paint[1]}"/>'
                        f'<stop offset="1" stop-color="{paint[2]}"/></linearGradient>')
            fill = f"url(#g{n})"
        if shape[0] == "rrect":
            _, x0, y0, x1, y1, r = shape
            body.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" '
                        f'rx="{r}" fill="{fill}"/>')
        elif shape[0] == "circle":
            _, cx, cy, r = shape
            body.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"/>')
        else:
            points = " ".join(f"{x},{y}" for x, y in shape[1])
            body.append(f'  <polygon points="{points}" fill="{fill}"/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 256 256">\n'
            '  <defs>\n' + "\n".join(defs) + '\n  </defs>\n' +
            "\n".join(body) + '\n</svg>\n')


def write_icons():
    base = os.path.join(RES, "icons", "hicolor")
    for size in ICON_SIZES:
        folder = os.path.join(base, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, ICON_ID + ".png"), icon_pixels(size))
    folder = os.path.join(base, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ICON_ID + ".svg"), "w") as out:
        out.write(icon_svg())


def main():
    pictures = {
        "install.png": button_plus(),
        "remove.png": button_minus(),
        "mark_all.png": button_boxes([True, True, True]),
        "unmark_all.png": button_boxes([False, False, False]),
        "invert.png": button_boxes([True, False, True]),
        "mark_off.png": mark(False),
        "mark_on.png": mark(True),
        "mark_off_hover.png": mark(False, True),
        "mark_on_hover.png": mark(True, True),
        "arrow_up.png": arrow(True),
        "arrow_down.png": arrow(False),
    }
    for name, pixels in pictures.items():
        write_png(os.path.join(RES, name), pixels)
    write_gif(os.path.join(RES, "noimg.gif"), [no_picture()], background=PAGE)
    demo = os.path.join(ROOT, "demo-mods")
    for name, colour in (("sharper-scopes", "#5FD35F"),
                         ("night-sky", "#6FA8FF"),
                         ("trader-prices", "#E0A040"),
                         ("radio-chatter", "#D070D0"),
                         ("heavy-artifacts", "#E06060")):
        folder = os.path.join(demo, name)
        if os.path.isdir(folder):
            write_gif(os.path.join(folder, "preview.gif"), preview(colour))
    write_icons()


if __name__ == "__main__":
    main()
