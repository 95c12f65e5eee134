#!/usr/bin/env python3
"""Paints the sample's prologue: one evening scene, seen through a garden arch, of grandmother's
house on its hill, with a candle in the round attic window. The prologue's camera (the game's
moving perspective) scales every layer about the screen point PIVOT, from the whole view down to
a few pixels of the scene, so the scene is painted as nested tiles: tile k shows the part of the
scene that a window-sized picture shows at the zoom 1 / TILE_SCALES[k] about the pivot. Every tile
is painted from the same description of the scene, so the tiles agree where they overlap and a
layer that holds a coarse tile and the finer ones inside it stays sharp while the camera closes in.

The scene is laid out in "scene units": the window's 1024 x 768 as the first tile shows it. Tiles
are 512 x 512 pictures (filling their textures) drawn at 2 x 1.5 of their size over the window.
Used by make-sample-game.py, which writes the pictures and the definitions that place them; run on
its own it writes the pictures only.
"""
import math

from sample_modules import load

WIDTH, HEIGHT = 1024, 768
PIVOT = (512.0, 216.0)  # the camera's fixed screen point
TILE = 512
# The zoom of each tile: the first two match the start scales of the camera's second and third
# layers, so that a layer's first tile fills the window at the layer's natural size; the last two
# are finer still, for the end of the pass, where the camera shows a few scene units.
TILE_SCALES = (1.0, 0.23, 0.115, 0.115 / 4, 0.115 / 20)

# --- the scene ------------------------------------------------------------------------------------

WINDOW_AT = (512.0, 219.0)   # the round attic window, just below the pivot
WINDOW_GLASS, WINDOW_FRAME = 7.5, 9.0
FLAME_AT = (512.0, 216.05)   # the candle's flame sits on the pivot: the pass ends on it
ARCH_AT, ARCH_RADIUS, ARCH_SIDE = (512.0, 330.0), 280.0, 60.0
# A box inside the arch's opening: a tile that lies within it shows none of the arch.
ARCH_OPENING = (312.0, 134.0, 712.0, HEIGHT)


def clamp(value, low=0.0, high=1.0):
    return low if value < low else high if value > high else value


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sky(y):
    """The evening sky by height: deep blue above, warm at the horizon."""
    if y < 300:
        return mix((34, 48, 104), (236, 168, 118), clamp(y / 300) ** 1.3)
    return mix((236, 168, 118), (240, 150, 100), clamp((y - 300) / 200))


def far_ridge(x):
    return 300 + 14 * math.sin(x / WIDTH * math.pi * 3 + 0.7) + 6 * math.sin(x / WIDTH * math.pi * 7.3 + 1.9)


def near_ridge(x):
    rolling = 340 + 16 * math.sin(x / WIDTH * math.pi * 2.4 + 2.2) + 7 * math.sin(x / WIDTH * math.pi * 6.1 + 0.3)
    # The house's hill: a broad rise whose top the house stands on.
    hill = 289 + 0.0016 * (x - 512) ** 2
    return min(rolling, hill)


# Signed distances (negative inside) in scene units.
def d_disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def d_ellipse(cx, cy, rx, ry):
    # Not exact away from the edge, which is all the coverage needs.
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * min(rx, ry)


def d_box(x0, y0, x1, y1):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0)
    return d


def d_convex(points):
    """A convex polygon, points clockwise on screen (y down)."""
    edges = []
    for i in range(len(points)):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
        length = math.hypot(bx - ax, by - ay)
        # Outward normal of a clockwise (on screen) polygon.
        edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))
    return lambda x, y: max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)


def d_below(ridge):
    """Everything below a ridge line y = ridge(x)."""
    def d(x, y):
        slope = (ridge(x + 0.5) - ridge(x - 0.5))
        return (ridge(x) - y) / math.sqrt(1 + slope * slope)
    return d


def d_union(*ds):
    return lambda x, y: min(d(x, y) for d in ds)


def d_intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def d_minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def d_opening(widen):
    """The arch's opening, widened by the given scene units: a round top over straight sides."""
    return d_union(d_disc(ARCH_AT[0], ARCH_AT[1], ARCH_RADIUS + widen),
                   d_box(ARCH_AT[0] - ARCH_RADIUS - widen, ARCH_AT[1], ARCH_AT[0] + ARCH_RADIUS + widen, HEIGHT + 20))


def arch_stone(x, y):
    """The arch's stones: courses of blocks, and wedge-shaped stones round the opening."""
    r = math.hypot(x - ARCH_AT[0], y - ARCH_AT[1])
    if y < ARCH_AT[1] and r < ARCH_RADIUS + ARCH_SIDE:
        angle = math.atan2(ARCH_AT[1] - y, x - ARCH_AT[0])
        block = int(angle / (math.pi / 15))
        joint = (abs((angle / (math.pi / 15)) % 1.0 - 0.5) > 0.47 or
                 abs(r - ARCH_RADIUS - ARCH_SIDE / 2) > ARCH_SIDE / 2 - 2)
        shade = 0.85 + 0.15 * ((block * 7) % 5) / 4
        return (36, 30, 28) if joint else tuple(c * shade for c in (92, 80, 70))
    row = int(y // 34)
    offset = 40 if row % 2 else 0
    column = int((x + offset) // 80)
    joint = (y % 34) < 2.5 or ((x + offset) % 80) < 2.5
    shade = 0.8 + 0.2 * (((row * 13 + column * 7) % 6) / 5)
    return (30, 26, 24) if joint else tuple(c * shade for c in (66, 58, 54))


def interior(x, y):
    """The attic behind the round window, lit by the candle."""
    t = clamp(math.hypot(x - FLAME_AT[0], (y - FLAME_AT[1]) * 0.8) / 8.0)
    return mix((255, 224, 158), (120, 70, 40), t ** 0.8)


def flame_glow(x, y):
    d = math.hypot(x - FLAME_AT[0], (y - FLAME_AT[1]) * 0.85)
    return 0.75 * clamp(1 - d / 1.6) ** 2


def sun_glow(x, y):
    return 0.45 * clamp(1 - math.hypot(x - 250, y - 292) / 110) ** 2


def window_light(cx, cy):
    def glow(x, y):
        return 0.5 * clamp(1 - math.hypot(x - cx, y - cy) / 16) ** 2
    return glow


# The scene, back to front: (kind, what, colour, box[, hole]). kind "fill" paints every texel with a
# colour function; "shape" covers a signed-distance shape with a colour (or colour function); "glow"
# lays a colour over the box with the alpha a function gives. The box (x0, y0, x1, y1, scene units)
# bounds what a piece touches, so a tile paints only the pieces it shows; a tile within the hole,
# where given, shows none of the piece.
HOUSE_WALL = (200, 172, 140)
ROOF = (96, 54, 40)
DARK_WOOD = (70, 44, 30)
LAMP = (255, 212, 132)
TREE = (30, 48, 40)
SCENE = [
    ("fill", lambda x, y: sky(y), None, None),
    ("glow", sun_glow, (255, 214, 160), (140, 182, 360, 402)),
    ("shape", d_disc(250, 292, 22), (255, 226, 170), (226, 268, 274, 316)),
    ("shape", d_below(far_ridge), (96, 86, 114), (0, 270, WIDTH, HEIGHT)),
    ("shape", d_below(near_ridge), lambda x, y: mix((58, 82, 62), (30, 46, 38), clamp((y - 290) / 300)),
     (0, 280, WIDTH, HEIGHT)),
    ("shape", d_convex([(505, 290), (519, 290), (612, HEIGHT), (414, HEIGHT)]), (132, 112, 86),
     (400, 288, 630, HEIGHT)),
    # Trees on either side of the house.
    ("shape", d_box(418, 262, 422, 292), (52, 38, 30), (416, 260, 424, 294)),
    ("shape", d_union(d_disc(420, 252, 17), d_disc(411, 262, 12), d_disc(430, 262, 12)), TREE,
     (396, 232, 444, 276)),
    ("shape", d_box(612, 266, 616, 294), (52, 38, 30), (610, 264, 618, 296)),
    ("shape", d_union(d_disc(614, 256, 15), d_disc(606, 266, 10), d_disc(623, 266, 10)), TREE,
     (594, 238, 636, 278)),
    # The house: chimney, walls and gable, the roof's edges, windows and door.
    ("shape", d_box(536, 186, 546, 214), (124, 72, 56), (534, 184, 548, 216)),
    ("shape", d_union(d_box(466, 238, 558, 290), d_convex([(466, 239), (512, 184), (558, 239)])), HOUSE_WALL,
     (464, 182, 560, 292)),
    ("shape", d_convex([(456, 242), (512, 177), (512, 186), (464, 242)]), ROOF, (454, 175, 514, 244)),
    ("shape", d_convex([(512, 177), (568, 242), (560, 242), (512, 186)]), ROOF, (510, 175, 570, 244)),
    ("shape", d_box(462, 236, 562, 240), ROOF, (460, 234, 564, 242)),
    ("glow", window_light(485, 261), LAMP, (468, 244, 502, 278)),
    ("glow", window_light(539, 261), LAMP, (522, 244, 556, 278)),
    ("shape", d_box(476, 252, 494, 270), LAMP, (474, 250, 496, 272)),
    ("shape", d_box(530, 252, 548, 270), LAMP, (528, 250, 550, 272)),
    ("shape", d_union(d_box(484.2, 252, 485.8, 270), d_box(476, 260.2, 494, 261.8), d_box(538.2, 252, 539.8, 270),
                      d_box(530, 260.2, 548, 261.8)), DARK_WOOD, (474, 250, 550, 272)),
    ("shape", d_box(503, 268, 521, 290), (92, 58, 40), (501, 266, 523, 292)),
    ("shape", d_disc(518, 280, 1.0), (220, 180, 90), (516, 278, 520, 282)),
    # The round attic window and the attic behind it: a beam under the roof, the sill, the candle.
    ("shape", d_disc(WINDOW_AT[0], WINDOW_AT[1], WINDOW_FRAME), DARK_WOOD,
     (WINDOW_AT[0] - 10, WINDOW_AT[1] - 10, WINDOW_AT[0] + 10, WINDOW_AT[1] + 10)),
    ("shape", d_disc(WINDOW_AT[0], WINDOW_AT[1], WINDOW_GLASS), interior,
     (WINDOW_AT[0] - 8, WINDOW_AT[1] - 8, WINDOW_AT[0] + 8, WINDOW_AT[1] + 8)),
    ("shape", d_intersect(d_union(d_convex([(503, 214.6), (512, 211.0), (512, 212.0), (503, 215.6)]),
                                  d_convex([(512, 211.0), (521, 214.6), (521, 215.6), (512, 212.0)])),
                          d_disc(WINDOW_AT[0], WINDOW_AT[1], WINDOW_GLASS)),
     (84, 52, 32), (502, 210, 522, 216)),
    ("shape", d_box(504.5, 219.8, 519.5, 220.6), (96, 62, 38), (504, 219.6, 520, 220.8)),
    ("glow", flame_glow, (255, 214, 130), (510, 214, 514, 218.2)),
    ("shape", d_box(511.4, 219.55, 512.6, 219.85), (200, 160, 70), (511.2, 219.4, 512.8, 220.0)),
    ("shape", d_box(511.72, 216.55, 512.28, 219.6),
     lambda x, y: mix((250, 242, 222), (200, 184, 160), clamp((x - 511.72) / 0.56) ** 2),
     (511.6, 216.4, 512.4, 219.7)),
    ("shape", d_box(511.975, 216.36, 512.025, 216.6), (50, 36, 30), (511.9, 216.3, 512.1, 216.65)),
    ("shape", d_union(d_ellipse(FLAME_AT[0], FLAME_AT[1] + 0.08, 0.13, 0.26),
                      d_convex([(512.0, 215.66), (512.09, 215.98), (511.91, 215.98)])), (255, 196, 80),
     (511.8, 215.6, 512.2, 216.45)),
    ("shape", d_ellipse(FLAME_AT[0], FLAME_AT[1] + 0.15, 0.06, 0.13), (255, 250, 224),
     (511.9, 216.0, 512.1, 216.35)),
    # The garden arch, nearest of all, with a lighter edge round its opening.
    ("shape", d_minus(d_box(-10, -10, WIDTH + 10, HEIGHT + 10), d_opening(0)), arch_stone, (0, 0, WIDTH, HEIGHT),
     ARCH_OPENING),
    ("shape", d_minus(d_opening(5), d_opening(0)), (120, 104, 90),
     (ARCH_AT[0] - ARCH_RADIUS - 6, ARCH_AT[1] - ARCH_RADIUS - 6, ARCH_AT[0] + ARCH_RADIUS + 6, HEIGHT), ARCH_OPENING),
]


# --- painting -------------------------------------------------------------------------------------


def region(scale):
    """The scene's box that a tile of this zoom shows: the window scaled about the pivot."""
    return (PIVOT[0] - PIVOT[0] * scale, PIVOT[1] - PIVOT[1] * scale,
            PIVOT[0] + (WIDTH - PIVOT[0]) * scale, PIVOT[1] + (HEIGHT - PIVOT[1]) * scale)


def paint_tile(scale, size=TILE):
    """The tile of the given zoom as rows of (r, g, b, a) tuples, opaque everywhere."""
    x0, y0, x1, y1 = region(scale)
    ux, uy = (x1 - x0) / size, (y1 - y0) / size  # scene units a texel spans
    foot = math.sqrt(ux * uy)
    xs = [x0 + (u + 0.5) * ux for u in range(size)]
    ys = [y0 + (v + 0.5) * uy for v in range(size)]
    pixels = [[None] * size for _ in range(size)]

    def texels(box):
        if box is None:
            return range(size), range(size)
        bx0, by0, bx1, by1 = box
        u0, u1 = max(0, int((bx0 - x0) / ux) - 1), min(size, int((bx1 - x0) / ux) + 2)
        v0, v1 = max(0, int((by0 - y0) / uy) - 1), min(size, int((by1 - y0) / uy) + 2)
        return range(u0, u1), range(v0, v1)

    for kind, what, colour, box, *hole in SCENE:
        if hole and hole[0][0] <= x0 and hole[0][1] <= y0 and x1 <= hole[0][2] and y1 <= hole[0][3]:
            continue
        us, vs = texels(box)
        if not us or not vs:
            continue
        for v in vs:
            y = ys[v]
            row = pixels[v]
            for u in us:
                x = xs[u]
                if kind == "fill":
                    row[u] = what(x, y)
                    continue
                if kind == "glow":
                    a = what(x, y)
                else:
                    a = clamp(0.5 - what(x, y) / foot)
                if a <= 0.0:
                    continue
                c = colour(x, y) if callable(colour) else colour
                if a >= 1.0:
                    row[u] = c
                else:
                    row[u] = mix(row[u], c, a)
    return [[tuple(max(0, min(255, round(c))) for c in p) + (255,) for p in row] for row in pixels]


def tile_name(k):
    return "prologue_tile_%d" % k


def write_pictures(write_png):
    """Paints every tile and hands it to write_png(relative path, rows)."""
    for k, scale in enumerate(TILE_SCALES):
        write_png("input/game/%s.png" % tile_name(k), paint_tile(scale))


def placement(tile, layer_scale):
    """Where a layer whose natural size shows the scene at the zoom layer_scale draws a tile:
    (x, y, scale x, scale y) in the layer's own units."""
    r = TILE_SCALES[tile] / layer_scale
    return PIVOT[0] * (1 - r), PIVOT[1] * (1 - r), 2 * r, 1.5 * r


if __name__ == "__main__":
    sample = load("make_sample", "make-sample.py")
    write_pictures(lambda relative, rows: sample.write(relative, sample.png_bytes(TILE, TILE, rows, True)))
