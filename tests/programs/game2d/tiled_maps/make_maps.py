#!/usr/bin/env python3
"""Writes the Tiled maps of the game kit's tests into this folder, in the shapes Tiled
1.10 saves them (1.9 where that version's shape is the point), with their pictures and
what the tests expect of them: expected.txt lists, for each drawn map, the picture it
describes (drawn here by the format's own rules, independently of the runtime) and, for
the map of collision shapes and the map of tall tiles, probe boxes with whether they meet
a solid tile. The files
are committed; this script says how each was made.

The rules the pictures and answers follow: a gid's top bits flip its tile, the diagonal
flag (x and y swapped) first, then the horizontal, then the vertical; a tile stands at
its own size with its bottom-left corner on its cell's (stretched over the cell in a
tileset drawn at the grid's size); atlas tiles are cut past the margin, spacing apart;
tile objects fill their rectangles with their bottom-left corner at (x, y), turned about
it, drawn by y ("topdown"); a tile layer is drawn row by row, left to right."""
import base64
import gzip
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
H, V, D = 0x80000000, 0x40000000, 0x20000000
FLAG_SETS = [0, H, V, H | V, D, D | H, D | V, D | H | V]
BLACK = (0, 0, 0)


def write(name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(HERE, name), mode) as f:
        f.write(data)


# ---- Pictures: rows of (r, g, b) tuples, written as opaque RGBA PNG files.

def png(name, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes((r, g, b, 255)) for (r, g, b) in row) for row in pixels)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    write(name, b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
          chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas(w, h, colour=BLACK):
    return [[colour] * w for _ in range(h)]


def tile_picture(base, w, h):
    """A tile whose every pixel differs from every other: its red says which tile, green
    and blue where in it, so that any flip, turn or cut shows."""
    return [[(base, 16 + (224 * x) // max(w - 1, 1), 16 + (224 * y) // max(h - 1, 1)) for x in range(w)]
            for y in range(h)]


def paste(dst, src, x0, y0):
    for y, row in enumerate(src):
        for x, p in enumerate(row):
            dst[y0 + y][x0 + x] = p


# ---- Tilesets as the model holds them.

class Atlas:
    def __init__(self, name, image, tw, th, columns, count, margin=0, spacing=0, grid=False, shapes=None):
        self.name, self.image, self.tw, self.th = name, image, tw, th
        self.columns, self.count, self.margin, self.spacing, self.grid = columns, count, margin, spacing, grid
        self.tiles = [tile_picture(30 + 27 * k, tw, th) for k in range(count)]
        self.shapes = shapes or {}

    def size(self, local):
        return self.tw, self.th

    def picture(self, local):
        return self.tiles[local] if 0 <= local < self.count else None

    def sheet(self):
        rows = (self.count + self.columns - 1) // self.columns
        w = 2 * self.margin + self.columns * self.tw + (self.columns - 1) * self.spacing
        h = 2 * self.margin + rows * self.th + (rows - 1) * self.spacing
        out = canvas(w, h, (255, 0, 255))  # margin and spacing: magenta, which no tile shows
        for k, t in enumerate(self.tiles):
            paste(out, t, self.margin + (k % self.columns) * (self.tw + self.spacing),
                  self.margin + (k // self.columns) * (self.th + self.spacing))
        return out

    def xml(self, indent, head):
        w = len(self.sheet()[0])
        h = len(self.sheet())
        attrs = f'name="{self.name}" tilewidth="{self.tw}" tileheight="{self.th}"'
        if self.spacing:
            attrs += f' spacing="{self.spacing}"'
        if self.margin:
            attrs += f' margin="{self.margin}"'
        attrs += f' tilecount="{self.count}" columns="{self.columns}"'
        if self.grid:
            attrs += ' tilerendersize="grid"'
        lines = [f"{indent}<tileset {head}{attrs}>", f'{indent} <image source="{self.image}" width="{w}" height="{h}"/>']
        for local, objects in sorted(self.shapes.items()):
            lines += [f'{indent} <tile id="{local}">', f'{indent}  <objectgroup draworder="index" id="2">']
            for n, o in enumerate(objects, 1):
                lines += [f"{indent}   " + line for line in o.xml(n)]
            lines += [f"{indent}  </objectgroup>", f"{indent} </tile>"]
        lines.append(f"{indent}</tileset>")
        return lines


class Collection:
    def __init__(self, name, tw, th, images):
        self.name, self.tw, self.th, self.images = name, tw, th, images  # local id -> (file, picture)
        self.grid, self.shapes = False, {}

    def size(self, local):
        pic = self.images[local][1]
        return len(pic[0]), len(pic)

    def picture(self, local):
        return self.images[local][1] if local in self.images else None

    def xml(self, indent, head):
        lines = [f'{indent}<tileset {head}name="{self.name}" tilewidth="{self.tw}" tileheight="{self.th}" '
                 f'tilecount="{len(self.images)}" columns="0">',
                 f'{indent} <grid orientation="orthogonal" width="1" height="1"/>']
        for local, (file, pic) in sorted(self.images.items()):
            lines += [f'{indent} <tile id="{local}">',
                      f'{indent}  <image source="{file}" width="{len(pic[0])}" height="{len(pic)}"/>', f"{indent} </tile>"]
        lines.append(f"{indent}</tileset>")
        return lines


# ---- Collision objects of a tile, in its pixels.

def turned(x, y, degrees, px, py):
    r = math.radians(degrees)
    c, s = (round(math.cos(r)), round(math.sin(r))) if degrees % 90 == 0 else (math.cos(r), math.sin(r))
    dx, dy = x - px, y - py
    return (px + dx * c - dy * s, py + dx * s + dy * c)


class Shape:
    """kind: rect, ellipse, polygon; points in the tile's pixels as the model holds them."""

    def __init__(self, kind, x, y, w=0, h=0, points=None, rotation=0):
        self.kind, self.x, self.y, self.w, self.h, self.points, self.rotation = kind, x, y, w, h, points, rotation

    def xml(self, n):
        rot = f' rotation="{self.rotation:g}"' if self.rotation else ""
        size = f' width="{self.w:g}" height="{self.h:g}"' if self.kind != "polygon" else ""
        head = f'<object id="{n}" x="{self.x:g}" y="{self.y:g}"{size}{rot}'
        if self.kind == "rect":
            return [head + "/>"]
        if self.kind == "ellipse":
            return [head + ">", " <ellipse/>", "</object>"]
        pts = " ".join(f"{px:g},{py:g}" for px, py in self.points)
        return [head + ">", f' <polygon points="{pts}"/>', "</object>"]

    def outline(self):
        """The shape as a polygon (corner points), or an ellipse (centre, two half axes)."""
        if self.kind == "rect":
            pts = [(0, 0), (self.w, 0), (self.w, self.h), (0, self.h)]
        elif self.kind == "polygon":
            pts = self.points
        else:
            c = (self.w / 2, self.h / 2)
            pts = [c, (c[0] + self.w / 2, c[1]), (c[0], c[1] + self.h / 2)]
        pts = [turned(self.x + px, self.y + py, self.rotation, self.x, self.y) for px, py in pts]
        return ("ellipse" if self.kind == "ellipse" else "polygon"), pts


# ---- A map, its TMX text and its picture.

class Map:
    def __init__(self, name, w, h, cw, ch, version="1.10"):
        self.name, self.w, self.h, self.cw, self.ch, self.version = name, w, h, cw, ch, version
        self.tilesets = []  # (firstgid, tileset, tsx file or None)
        self.layers = []    # ("tiles", name, gids) or ("objects", name, [objects]) or ("raw", xml lines)
        self.properties = []

    def add_tileset(self, ts, tsx=None):
        first = 1 + sum(t.count if isinstance(t, Atlas) else max(t.images) + 1 for _, t, _ in self.tilesets)
        self.tilesets.append((first, ts, tsx))
        return first

    def tile(self, gid):
        """(tileset, local id) of a gid's tile, or None when no tileset holds it."""
        gid &= 0x1FFFFFFF
        found = None
        for first, ts, _ in self.tilesets:
            if first <= gid:
                found = (ts, gid - first)
        if not found or not gid or found[0].picture(found[1]) is None:
            return None
        return found

    def tmx(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               f'<map version="{self.version}" tiledversion="{self.version}.2" orientation="orthogonal" '
               f'renderorder="right-down" width="{self.w}" height="{self.h}" tilewidth="{self.cw}" '
               f'tileheight="{self.ch}" infinite="0" nextlayerid="{len(self.layers) + 1}" nextobjectid="40">']
        out += properties_xml(" ", self.properties)
        for first, ts, tsx in self.tilesets:
            if tsx:
                out.append(f' <tileset firstgid="{first}" source="{tsx}"/>')
            else:
                out += ts.xml(" ", f'firstgid="{first}" ')
        for n, layer in enumerate(self.layers, 1):
            if layer[0] == "tiles":
                rows = [",".join(str(g) for g in layer[2][r * self.w:(r + 1) * self.w]) for r in range(self.h)]
                out += [f' <layer id="{n}" name="{layer[1]}" width="{self.w}" height="{self.h}">',
                        '  <data encoding="csv">', ",\n".join(rows), "</data>", " </layer>"]
            elif layer[0] == "objects":
                out.append(f' <objectgroup id="{n}" name="{layer[1]}">')
                for o in layer[2]:
                    out += ["  " + line for line in o.xml()]
                out.append(" </objectgroup>")
            else:
                out += layer[1]
        out.append("</map>")
        return "\n".join(out) + "\n"

    def picture(self, width, height, top=0):
        """The map drawn on a picture whose top-left pixel shows the world point (0, top)."""
        pic = canvas(width, height)
        for layer in self.layers:
            if layer[0] == "tiles":
                for r in range(self.h):
                    for c in range(self.w):
                        self.draw_cell(pic, layer[2][r * self.w + c], c, r, top)
            elif layer[0] == "objects":
                for o in sorted((o for o in layer[2] if o.gid), key=lambda o: o.y):  # stable: ties keep file order
                    if o.visible:
                        self.draw_object(pic, o, top)
        return pic

    def draw_cell(self, pic, gid, c, r, top):
        found = self.tile(gid)
        if not found:
            return
        ts, local = found
        w, h = ts.size(local)
        if gid & D:
            w, h = h, w
        fx, fy, fw, fh = (c * self.cw, r * self.ch, self.cw, self.ch) if ts.grid else \
            (c * self.cw, (r + 1) * self.ch - h, w, h)
        fill(pic, ts.picture(local), gid, fx, fy - top, fw, fh, 0, fx, fy + fh - top)

    def draw_object(self, pic, o, top):
        ts, local = self.tile(o.gid)
        fill(pic, ts.picture(local), o.gid, o.x, o.y - o.h - top, o.w, o.h, o.rotation, o.x, o.y - top)


def fill(pic, tile, gid, fx, fy, fw, fh, rotation, px, py):
    """Draws the tile flipped by the gid's flags into the footprint (fx, fy, fw, fh) of
    the picture, turned by rotation degrees clockwise about (px, py): each pixel of the
    picture takes the tile's pixel under its middle."""
    th, tw = len(tile), len(tile[0])
    w, h = (th, tw) if gid & D else (tw, th)  # the flipped picture's size
    for y in range(len(pic)):
        for x in range(len(pic[0])):
            ux, uy = turned(x + 0.5, y + 0.5, -rotation, px, py)
            i, j = ux - fx, uy - fy
            if not (0 <= i < fw and 0 <= j < fh):
                continue
            i, j = int(i * w / fw), int(j * h / fh)  # into the flipped picture
            if gid & V:
                j = h - 1 - j
            if gid & H:
                i = w - 1 - i
            if gid & D:
                i, j = j, i
            pic[y][x] = tile[j][i]


class Obj:
    def __init__(self, oid, x, y, w=0, h=0, gid=0, rotation=0, visible=True, name="", kind=None, extra=None,
                 props=None, type_attr="type", type_name=""):
        self.oid, self.x, self.y, self.w, self.h, self.gid = oid, x, y, w, h, gid
        self.rotation, self.visible, self.name, self.kind, self.extra = rotation, visible, name, kind, extra
        self.props, self.type_attr, self.type_name = props or [], type_attr, type_name

    def xml(self):
        a = f'<object id="{self.oid}"'
        if self.name:
            a += f' name="{self.name}"'
        if self.type_name:
            a += f' {self.type_attr}="{self.type_name}"'
        if self.gid:
            a += f' gid="{self.gid}"'
        a += f' x="{self.x:g}" y="{self.y:g}"'
        if self.w or self.h:
            a += f' width="{self.w:g}" height="{self.h:g}"'
        if self.rotation:
            a += f' rotation="{self.rotation:g}"'
        if not self.visible:
            a += ' visible="0"'
        inner = properties_xml(" ", self.props)
        if self.kind:
            inner += [" " + self.extra]
        return [a + "/>"] if not inner else [a + ">"] + inner + ["</object>"]


def properties_xml(indent, props):
    if not props:
        return []
    out = [f"{indent}<properties>"]
    for p in props:
        out += [f"{indent} " + line for line in p]
    return out + [f"{indent}</properties>"]


# ---- Collision answers.

def seg_meets_box(a, b, box):
    x0, y0, x1, y1 = box
    t0, t1 = 0.0, 1.0
    dx, dy = b[0] - a[0], b[1] - a[1]
    for p, q in ((-dx, a[0] - x0), (dx, x1 - a[0]), (-dy, a[1] - y0), (dy, y1 - a[1])):
        if p == 0:
            if q < 0:
                return False
            continue
        t = q / p
        if p < 0:
            if t > t1:
                return False
            t0 = max(t0, t)
        else:
            if t < t0:
                return False
            t1 = min(t1, t)
    return True


def inside_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        (xi, yi), (xj, yj) = pts[i], pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def meets(kind, pts, box):
    x0, y0, x1, y1 = box
    if kind == "polygon":
        if any(seg_meets_box(pts[i], pts[(i + 1) % len(pts)], box) for i in range(len(pts))):
            return True
        return inside_polygon((x0 + x1) / 2, (y0 + y1) / 2, pts)
    (cx, cy), (ax, ay), (bx, by) = pts
    ax, ay, bx, by = ax - cx, ay - cy, bx - cx, by - cy
    if x0 == x1 and y0 == y1:
        # A point: inside when its coordinates along the half axes lie in the unit disc.
        det = ax * by - bx * ay
        px, py = x0 - cx, y0 - cy
        s, t = (px * by - py * bx) / det, (ax * py - ay * px) / det
        return s * s + t * t <= 1
    # Sampled: the box meets the ellipse when a point of the ellipse's area lies in it.
    for k in range(720):
        for rr in (0.0, 0.5, 1.0):
            t = math.radians(k / 2)
            x, y = cx + rr * (math.cos(t) * ax + math.sin(t) * bx), cy + rr * (math.cos(t) * ay + math.sin(t) * by)
            if x0 <= x <= x1 and y0 <= y <= y1:
                return True
    return x0 <= cx <= x1 and y0 <= cy <= y1


def collides(m, layer, box, grow=0.0):
    """Whether the box meets a solid tile of the layer; grow widens (or narrows) every
    shape's test by moving the box's edges, to find probes that lie near an edge."""
    x0, y0, x1, y1 = box[0] - grow, box[1] - grow, box[0] + box[2] + grow, box[1] + box[3] + grow
    if x1 < x0 or y1 < y0:
        return False
    for r in range(m.h):
        for c in range(m.w):
            gid = layer[r * m.w + c]
            found = m.tile(gid)
            if not found:
                continue
            ts, local = found
            w, h = ts.size(local)
            dw, dh = (h, w) if gid & D else (w, h)
            fx, fy, fw, fh = (c * m.cw, r * m.ch, m.cw, m.ch) if ts.grid else (c * m.cw, (r + 1) * m.ch - dh, dw, dh)

            def place(p):
                x, y = (p[1], p[0]) if gid & D else (p[0], p[1])
                if gid & H:
                    x = dw - x
                if gid & V:
                    y = dh - y
                return (fx + x * fw / dw, fy + y * fh / dh)

            shapes = ts.shapes.get(local)
            if not shapes:
                if x0 <= fx + fw and fx <= x1 and y0 <= fy + fh and fy <= y1:
                    return True
                continue
            for s in shapes:
                kind, pts = s.outline()
                if meets(kind, [place(p) for p in pts], (x0, y0, x1, y1)):
                    return True
    return False


# ---- The maps.

def main():
    expected = ["# what the tests expect of the maps here: made by make_maps.py",
                "# draw MAP VIEW_X VIEW_Y PICTURE TOP: TILED.DRAW MAP, VIEW_X, VIEW_Y shows PICTURE, whose top-left",
                "#   pixel is the world point (0, TOP), and black around it",
                "# collide MAP LAYER X Y W H HIT: a box (X, Y, W, H) meets a solid tile of the layer (1) or not (0)"]

    # Every flag set on two tiles of an atlas in a tileset file of its own; a gid past
    # its tile count.
    tiles = Atlas("tiles", "tiles.png", 8, 8, 4, 8)
    png("tiles.png", tiles.sheet())
    write("tiles.tsx", '<?xml version="1.0" encoding="UTF-8"?>\n' +
          "\n".join(tiles.xml("", 'version="1.10" tiledversion="1.10.2" ')) + "\n")
    flips = Map("flips", 8, 3, 8, 8)
    flips.add_tileset(tiles, "tiles.tsx")
    flips.layers.append(("tiles", "flips", [1 | f for f in FLAG_SETS] + [6 | f for f in FLAG_SETS] +
                         [2, 3, 4, 5, 7, 8, 9, 0]))
    write("flips.tmx", flips.tmx())
    png("flips.expected.png", flips.picture(64, 24))
    expected.append("draw flips.tmx 0 0 flips.expected.png 0")

    # An atlas with a margin and spacing, inside the map; its tiles plain and turned right.
    spaced = Atlas("spaced", "spaced.png", 8, 8, 3, 6, margin=1, spacing=2)
    png("spaced.png", spaced.sheet())
    spacing = Map("spacing", 6, 2, 8, 8)
    spacing.add_tileset(spaced)
    spacing.layers.append(("tiles", "tiles", [1, 2, 3, 4, 5, 6] + [g | D | H for g in range(1, 7)]))
    write("spacing.tmx", spacing.tmx())
    png("spacing.expected.png", spacing.picture(48, 16))
    expected.append("draw spacing.tmx 0 0 spacing.expected.png 0")

    # Tiles larger than the cells: an atlas of 8 x 16 tiles in a file of its own, a
    # collection of a 16 x 8 and an 8 x 16 image (with a gap in its ids), and 4 x 4 tiles
    # drawn at the grid's size; flipped, overlapping the row above, above the map.
    tall_atlas = Atlas("tall", "tall.png", 8, 16, 2, 2)
    png("tall.png", tall_atlas.sheet())
    write("tall.tsx", '<?xml version="1.0" encoding="UTF-8"?>\n' +
          "\n".join(tall_atlas.xml("", 'version="1.10" tiledversion="1.10.2" ')) + "\n")
    wide_pic, post_pic = tile_picture(200, 16, 8), tile_picture(230, 8, 16)
    png("wide.png", wide_pic)
    png("post.png", post_pic)
    pieces = Collection("pieces", 16, 16, {0: ("wide.png", wide_pic), 2: ("post.png", post_pic)})
    small = Atlas("small", "small.png", 4, 4, 1, 1, grid=True)
    small.tiles = [tile_picture(180, 4, 4)]
    png("small.png", small.sheet())
    tall = Map("tall", 8, 4, 8, 8)
    tall.add_tileset(tall_atlas, "tall.tsx")  # gids 1, 2
    tall.add_tileset(pieces)                  # gids 3 (wide), 4 (none), 5 (post)
    tall.add_tileset(small)                   # gid 6
    tall.layers.append(("tiles", "ground", [0, 0, 0, 0, 0, 0, 0, 2,
                                            3, 0, 3 | D, 4, 6, 6 | H, 0, 0,
                                            6, 0, 0, 0, 0, 0, 0, 0,
                                            1, 1 | H, 1 | D, 0, 1 | D | H, 0, 2 | V, 5]))
    write("tall.tmx", tall.tmx())
    png("tall.expected.png", tall.picture(64, 40, -8))  # a tile of the top row reaches above the map
    expected.append("draw tall.tmx 0 0 tall.expected.png -8")
    # The screen's bottom edge 20 pixels into the world: the tall tiles of the row below
    # it reach up into view.
    expected.append("draw tall.tmx 0 -180 tall.expected.png -8")
    # Tiles without shapes are solid where they are drawn: a tall or wide tile also in the
    # cells around its own, up to the row above the map.
    for r in range(-1, tall.h):
        for c in range(tall.w):
            for ax in (1.6, 4.1, 6.6):
                for ay in (1.6, 4.1, 6.6):
                    box = (c * 8 + ax, r * 8 + ay, 1, 1)
                    expected.append(f"collide tall.tmx ground {box[0]:g} {box[1]:g} 1 1 "
                                    f"{int(collides(tall, tall.layers[0][2], box))}")

    # Tile objects: flipped, turned about their bottom-left corner, enlarged, hidden, and
    # two that overlap (drawn by y, not in file order); objects of every other kind, and
    # properties of every type.
    props = [['<property name="bonus" type="bool" value="true"/>'],
             ['<property name="colour" type="color" value="#ff40c080"/>'],
             ['<property name="count" type="int" value="3"/>'],
             ['<property name="next" type="file" value="flips.tmx"/>'],
             ['<property name="speed" type="float" value="1.5"/>'],
             ['<property name="stats" type="class" propertytype="Stats">', ' <properties>',
              '  <property name="armor" type="int" value="2"/>', ' </properties>', '</property>'],
             ['<property name="story">Once upon a time,\nthere was a map &amp; a &lt;tile&gt;.</property>'],
             ['<property name="target" type="object" value="5"/>'],
             ['<property name="title" value="Coins &amp; keys"/>']]
    objects = Map("objects", 8, 4, 8, 8)
    objects.properties = [['<property name="level" type="int" value="2"/>'],
                          ['<property name="note">two\nlines</property>']]
    objects.add_tileset(tiles, "tiles.tsx")
    things = [Obj(1, 0, 8, 8, 8, 1, name="coin", type_name="Coin", props=props),
              Obj(2, 8, 8, 8, 8, 1 | H), Obj(3, 16, 8, 8, 8, 1 | V), Obj(4, 32, 8, 8, 8, 1, rotation=90),
              Obj(5, 48, 16, 8, 8, 2, rotation=180), Obj(6, 56, 8, 8, 8, 3, rotation=270),
              Obj(7, 0, 32, 16, 16, 4), Obj(8, 16, 32, 8, 8, 5, visible=False),
              Obj(9, 40, 32, 8, 8, 7), Obj(10, 44, 28, 8, 8, 8),
              Obj(11, 24, 24, 10, 6, name="pool", kind="ellipse", extra="<ellipse/>"),
              Obj(12, 30, 2, name="spawn", kind="point", extra="<point/>"),
              Obj(13, 1, 17, name="hill", kind="polygon", extra='<polygon points="0,0 6,-4 12,0"/>'),
              Obj(14, 33, 20, name="path", kind="polyline", extra='<polyline points="0,0 10,2.5 20,0"/>'),
              Obj(15, 2, 40, 60, 12, name="sign", kind="text",
                  extra='<text wrap="1">Keep out &amp;\nturn back</text>')]
    objects.layers.append(("objects", "things", things))
    write("objects.tmx", objects.tmx())
    png("objects.expected.png", objects.picture(64, 48))
    expected.append("draw objects.tmx 0 0 objects.expected.png 0")
    # Tiled 1.9 saved an object's class under "class".
    old = Map("objects19", 2, 1, 8, 8, version="1.9")
    old.layers.append(("objects", "things", [Obj(1, 4, 4, 8, 8, name="coin", type_attr="class", type_name="Coin")]))
    write("objects19.tmx", old.tmx())

    # Collision shapes under every flag set: a slope, a ledge, a ring, a turned bar, and a
    # tile without shapes; a gid past the tileset's tiles is no wall.
    slope = Shape("polygon", 0, 8, points=[(0, 0), (8, -8), (8, 0)])
    ledge = Shape("rect", 0, 0, 8, 3)
    ring = Shape("ellipse", 1, 1, 6, 6)
    bar = Shape("rect", 2, 1, 6, 2, rotation=45)
    solid = Atlas("solid", "solid.png", 8, 8, 5, 5, shapes={0: [slope], 1: [ledge], 2: [ring], 3: [bar]})
    png("solid.png", solid.sheet())
    write("solid.tsx", '<?xml version="1.0" encoding="UTF-8"?>\n' +
          "\n".join(solid.xml("", 'version="1.10" tiledversion="1.10.2" ')) + "\n")
    slopes = Map("slopes", 8, 5, 8, 8)
    slopes.add_tileset(solid, "solid.tsx")
    ground = ([1 | f for f in FLAG_SETS] + [2 | f for f in FLAG_SETS] + [3 | f for f in FLAG_SETS] +
              [4 | f for f in FLAG_SETS] + [5, 0, 6, 0, 5 | H | V, 0, 0, 0])
    slopes.layers.append(("tiles", "ground", ground))
    write("slopes.tmx", slopes.tmx())
    png("slopes.expected.png", slopes.picture(64, 40))
    expected.append("draw slopes.tmx 0 0 slopes.expected.png 0")
    for r in range(slopes.h):
        for c in range(slopes.w):
            for ax in (0.6, 2.1, 3.6, 5.1, 6.6):
                for ay in (0.6, 2.1, 3.6, 5.1, 6.6):
                    box = (c * 8 + ax, r * 8 + ay, 1, 1)
                    answer = collides(slopes, ground, box)
                    if answer != collides(slopes, ground, box, 0.05) or answer != collides(slopes, ground, box, -0.05):
                        continue  # near an edge: float and double may part
                    expected.append(f"collide slopes.tmx ground {box[0]:g} {box[1]:g} 1 1 {int(answer)}")
    # Points (boxes of size 0), as a game tests a foot or a bullet: in and around the ring
    # and the slope, and in the corners of every cell.
    for r in range(slopes.h):
        for c in range(slopes.w):
            for ax, ay in ((1.1, 1.1), (4.2, 4.3), (6.9, 6.9), (2.2, 5.9), (5.9, 2.3)):
                x, y = c * 8 + ax, r * 8 + ay
                answer = collides(slopes, ground, (x, y, 0, 0))
                if any(collides(slopes, ground, (x + dx, y + dy, 0, 0)) != answer
                       for dx in (-0.05, 0.05) for dy in (-0.05, 0.05)):
                    continue
                expected.append(f"collide slopes.tmx ground {x:g} {y:g} 0 0 {int(answer)}")
    probes = [e for e in expected if e.startswith("collide")]
    print(f"{sum(e.endswith(' 1') for e in probes)} of {len(probes)} probes hit")

    # Maps whose tile layers are stored in other forms than CSV.
    gids = struct.pack("<4I", 1, 2, 3, 4)
    forms = {"base64": ('encoding="base64"', base64.b64encode(gids).decode()),
             "zlib": ('encoding="base64" compression="zlib"', base64.b64encode(zlib.compress(gids)).decode()),
             "gzip": ('encoding="base64" compression="gzip"',
                      base64.b64encode(gzip.compress(gids, mtime=0)).decode())}
    for name, (attrs, text) in forms.items():
        m = Map(name, 2, 2, 8, 8)
        m.add_tileset(tiles, "tiles.tsx")
        m.layers.append(("raw", [' <layer id="1" name="ground" width="2" height="2">', f"  <data {attrs}>",
                                 f"   {text}", "  </data>", " </layer>"]))
        write(f"{name}.tmx", m.tmx())
    m = Map("xml", 2, 2, 8, 8)
    m.add_tileset(tiles, "tiles.tsx")
    m.layers.append(("raw", [' <layer id="1" name="ground" width="2" height="2">', "  <data>"] +
                     [f'   <tile gid="{g}"/>' for g in (1, 2, 3)] + ["   <tile/>", "  </data>", " </layer>"]))
    write("xml.tmx", m.tmx())
    m = Map("infinite", 16, 16, 8, 8)
    m.add_tileset(tiles, "tiles.tsx")
    chunk = ",\n".join(",".join(str((x + y) % 3) for x in range(16)) for y in range(16))
    m.layers.append(("raw", [' <layer id="1" name="ground" width="16" height="16">', '  <data encoding="csv">',
                             '   <chunk x="0" y="0" width="16" height="16">', chunk, "</chunk>", "  </data>",
                             " </layer>"]))
    write("infinite.tmx", m.tmx().replace('infinite="0"', 'infinite="1"'))

    write("expected.txt", "\n".join(expected) + "\n")


main()
