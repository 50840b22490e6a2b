// Building a Tiled map from TMX text and the TSX tilesets it names: map size and tile
// size, map properties, inline and external tilesets (an atlas with its margin and
// spacing, or one image per tile; tile animations; collision shapes of every kind),
// CSV tile layers, object groups with objects of every kind, and image layers.
// Everything else in the files is ignored. File problems are log lines beginning
// "Error: " or "Warning: " and a false result, never errors. A CSV byte that is
// neither a digit, '-' nor a separator is skipped.
//
// A map is loaded whole or not at all: a tile layer whose tiles are stored in another
// form than CSV (base64, compressed, XML <tile> elements, the chunks of an infinite
// map) refuses the map with its name and form, since loading it empty would give a
// map without its ground. Layers inside a group layer are left out with a warning.
//
// Properties, of the map and of objects: every value is text; a value stored as the
// element's text (Tiled's multi-line strings) is that text; the members of a property
// of a custom class are stored as "NAME.MEMBER" (a class property with no members set
// as "NAME", empty).
//
// Bounds: a file past the XML reader's bounds (nesting, the tree's size per byte of
// text) is refused like one without its top element, and the files of one load hold
// kTiledFileLimit bytes in all (Reading below); lists are given the room their elements
// need, not more, so the map stays within a multiple of the text it came from. Images
// go through the map's table (tiled_image): each distinct file is loaded once however
// often the map names it, so image memory is one texture per distinct file at most, and
// a file that fails to load is reported once, whatever names it (atlas, collection tile
// or image layer).
//
// Numbers read in the classic format whatever the program's locale; paths stay UTF-8
// bytes through std::filesystem, and base directories split at '/' and '\'.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "game2d/tiled_model.h"
#include "game2d/xml_reader.h"
#include "platform/file_io.h"

namespace zvb {

namespace {

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

// Blanks and tabs off both ends; a name of nothing else stays as it is.
std::string trim_name(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return s;
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The files one load reads, the map and every tileset it names (a tileset named twice
// read twice), hold kTiledFileLimit bytes in all: each builds its tree and its part of
// the map, so the load's memory and time stay within a multiple of that, however often
// a map names its tilesets. A file that takes the sum past it ends the load.
//
// The members of class properties are named with their classes' names in front, text
// the file holds once: those prefixes may take kXmlBytesPerTextByte bytes per byte read,
// lest a long class name over many members make names of many times the file's size.
// Passing that refuses the map.
struct Reading {
    const TiledIo& io;
    size_t bytes = 0;
    bool over = false;
    uint64_t prefix_bytes = 0;
    uint64_t prefix_room = 0;  // when the prefixes passed it; 0 while they have not
};

// The property elements of a properties child into out, each name after the prefix;
// how many were read. Stops where the prefixes pass their room (reading.prefix_room).
size_t read_properties(const XmlNode& owner, const std::string& prefix, std::map<std::string, std::string>& out,
                       Reading& reading) {
    const XmlNode* props = owner.child("properties");
    if (!props) return 0;
    size_t read = 0;
    for (const XmlNode* p : props->children_named("property")) {
        if (reading.prefix_room) return read;
        reading.prefix_bytes += prefix.size();
        if (reading.prefix_bytes > kXmlBytesPerTextByte * reading.bytes) {
            reading.prefix_room = kXmlBytesPerTextByte * reading.bytes;
            return read;
        }
        const std::string name = prefix + trim_name(p->attr_string("name", ""));
        ++read;
        if (p->attr_string("type", "") == "class") {
            if (read_properties(*p, name + ".", out, reading) == 0 && !reading.prefix_room) out[name] = "";
            continue;
        }
        std::string value = p->attr_string("value", "");
        if (value.empty()) value = p->text;
        out[name] = std::move(value);
    }
    return read;
}

bool visible_attr(const XmlNode& e) { return e.attr_string("visible", "1") != "0"; }

// The points of a polygon or polyline ("x,y x,y ..."); false when the list is not one.
bool read_points(const std::string& text, std::vector<TiledPoint>& out) {
    const char* at = text.c_str();
    for (;;) {
        while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
        if (!*at) return !out.empty();
        TiledPoint p;
        size_t used = 0;
        if (!read_xml_float(at, p.x, used)) return false;
        at += used;
        if (*at++ != ',') return false;
        if (!read_xml_float(at, p.y, used)) return false;
        at += used;
        out.push_back(p);
    }
}

// An object without its properties (read_properties).
TiledObject read_object(const XmlNode& o) {
    TiledObject obj;
    obj.id = o.attr_int("id", 0);
    obj.name = o.attr_string("name", "");
    // Tiled 1.9 saves the object's class as "class", others as "type".
    obj.type = o.has_attr("type") ? o.attr_string("type", "") : o.attr_string("class", "");
    obj.x = o.attr_float("x", 0);
    obj.y = o.attr_float("y", 0);
    obj.width = o.attr_float("width", 0);
    obj.height = o.attr_float("height", 0);
    obj.rotation = o.attr_float("rotation", 0);
    obj.visible = visible_attr(o);
    obj.gid = o.attr_uint("gid", 0);
    if (o.child("ellipse")) {
        obj.shape = TiledObjectShape::ELLIPSE;
    } else if (o.child("point")) {
        obj.shape = TiledObjectShape::POINT;
    } else if (const XmlNode* text = o.child("text")) {
        obj.shape = TiledObjectShape::TEXT;
        obj.text = text->text;
    } else {
        for (const auto& [element, shape] : {std::pair{"polygon", TiledObjectShape::POLYGON},
                                             std::pair{"polyline", TiledObjectShape::POLYLINE}})
            if (const XmlNode* line = o.child(element)) {
                obj.shape = shape;
                if (!read_points(line->attr_string("points", ""), obj.points)) obj.points.clear();
                break;
            }
    }
    return obj;
}

// A tile's collision object as a shape in the tile's pixels, turned by its rotation
// about its position; false when it has no usable points (a polygon without its list,
// a coordinate that is not finite).
bool collision_shape(const TiledObject& o, TiledShape& out) {
    std::vector<TiledPoint> local;
    switch (o.shape) {
        case TiledObjectShape::ELLIPSE: {
            const float rx = o.width / 2, ry = o.height / 2;
            out.kind = TiledShape::Kind::ELLIPSE;
            local = {{rx, ry}, {rx + rx, ry}, {rx, ry + ry}};
            break;
        }
        case TiledObjectShape::POINT:
            out.kind = TiledShape::Kind::POLYLINE;
            local = {{0, 0}};
            break;
        case TiledObjectShape::POLYGON:
        case TiledObjectShape::POLYLINE:
            out.kind = o.shape == TiledObjectShape::POLYGON ? TiledShape::Kind::POLYGON : TiledShape::Kind::POLYLINE;
            local = o.points;
            break;
        case TiledObjectShape::RECTANGLE:
        case TiledObjectShape::TEXT:
            out.kind = TiledShape::Kind::POLYGON;
            local = {{0, 0}, {o.width, 0}, {o.width, o.height}, {0, o.height}};
            break;
    }
    if (local.empty()) return false;
    out.points.clear();
    out.points.reserve(local.size());
    for (const TiledPoint& p : local) {
        const TiledPoint at =
            tiled_turn_point(static_cast<double>(o.x) + p.x, static_cast<double>(o.y) + p.y, o.rotation, {o.x, o.y});
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) return false;
        out.points.push_back(at);
    }
    return true;
}

void load_tileset(const XmlNode& e, TiledTileset& ts, const std::string& base, const TiledIo& io, TiledMap& m) {
    ts.name = e.attr_string("name", "");
    ts.tile_width = e.attr_int("tilewidth", 32);
    ts.tile_height = e.attr_int("tileheight", 32);
    ts.columns = e.attr_int("columns", 0);
    ts.margin = e.attr_int("margin", 0);
    ts.spacing = e.attr_int("spacing", 0);
    ts.tile_count = e.attr_int("tilecount", -1);
    ts.is_collection = ts.columns == 0;
    ts.grid_size = e.attr_string("tilerendersize", "tile") == "grid";
    if (!ts.is_collection)
        if (const XmlNode* image = e.child("image")) {
            const std::string path = resolve_relative_path(base, image->attr_string("source", ""));
            ts.texture = tiled_image(m, path, io, TiledImageUse::TILESET).texture;
        }
    for (const XmlNode* tile : e.children_named("tile")) {
        const int32_t id = tile->attr_int("id", 0);
        if (ts.is_collection)
            if (const XmlNode* image = tile->child("image"))
                ts.tile_images[id] = TiledTileImage{resolve_relative_path(base, image->attr_string("source", "")),
                                                    image->attr_float("width", 0), image->attr_float("height", 0)};
        if (const XmlNode* anim = tile->child("animation")) {
            TiledAnimation a;
            for (const XmlNode* f : anim->children_named("frame"))
                a.frames.push_back(TiledFrame{f->attr_int("tileid", 0), f->attr_int("duration", 100)});
            if (!a.frames.empty()) ts.animations[id] = std::move(a);
        }
        if (const XmlNode* group = tile->child("objectgroup")) {
            std::vector<TiledShape> shapes;
            for (const XmlNode* o : group->children_named("object")) {
                TiledShape shape;
                if (collision_shape(read_object(*o), shape)) shapes.push_back(std::move(shape));
            }
            if (!shapes.empty()) ts.collision_shapes[id] = std::move(shapes);
        }
    }
}

// Reads and parses a TMX or TSX file (kind) into doc; its first top-level element of
// that name, or nullptr after the log line of what was wrong.
const XmlNode* read_top_element(const std::string& path, const char* kind, const char* element, Reading& reading,
                                XmlNode& doc) {
    const TiledIo& io = reading.io;
    std::string why;
    const std::string text = io.read_file(path, why);
    if (text.empty()) {
        io.log(format("Error: Could not read %s file: %s (%s)", kind, path.c_str(), why.c_str()));
        return nullptr;
    }
    reading.bytes += text.size();
    if (reading.bytes > kTiledFileLimit) {
        reading.over = true;
        io.log(format("Error: Refused %s file: %s (the map and its tilesets pass %zu bytes)", kind, path.c_str(),
                      kTiledFileLimit));
        return nullptr;
    }
    std::string refused;
    doc = parse_xml_document(text, &refused);
    if (!refused.empty()) {
        io.log(format("Error: Refused %s file: %s (%s)", kind, path.c_str(), refused.c_str()));
        return nullptr;
    }
    const XmlNode* e = doc.child(element);
    if (!e) io.log(format("Error: No <%s> element in %s: %s", element, kind, path.c_str()));
    return e;
}

bool load_tsx(const std::string& path, TiledTileset& ts, Reading& reading, TiledMap& m) {
    XmlNode doc;
    const XmlNode* e = read_top_element(path, "TSX", "tileset", reading, doc);
    if (!e) return false;
    load_tileset(*e, ts, parent_directory(path), reading.io, m);
    return true;
}

template <class Layer>
void read_layer_head(const XmlNode& e, Layer& layer) {
    layer.name = e.attr_string("name", "");
    layer.visible = visible_attr(e);
    layer.opacity = e.attr_float("opacity", 1.0f);
}

// Why a size of width x height tiles is no map's (`what` names the map or a layer):
// negative, or more tiles than kTiledMaxTiles; "" for a size Tiled could have written.
std::string unread_size(const std::string& what, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + " tiles";
    if (width < 0 || height < 0) return what + " is " + size + "; a size is never negative";
    if (static_cast<int64_t>(width) * height > kTiledMaxTiles)
        return what + " is " + size + ", more than " + std::to_string(kTiledMaxTiles);
    return "";
}

// Why a tile layer's data cannot be read (not CSV), or "".
std::string unread_data(const XmlNode& data, const std::string& layer) {
    const std::string which = "layer '" + layer + "' holds ";
    if (data.child("chunk")) return which + "the chunks of an infinite map; only maps of a fixed size are read";
    if (!data.has_attr("encoding"))
        return data.child("tile") ? which + "its tiles as XML <tile> elements; only CSV is read" : "";
    const std::string encoding = data.attr_string("encoding", "");
    if (encoding == "csv") return "";
    if (encoding == "base64") {
        const std::string compression = data.attr_string("compression", "");
        return which + "its tiles as base64" + (compression.empty() ? "" : " compressed with " + compression) +
               "; only CSV is read";
    }
    return which + "its tiles in the encoding '" + encoding + "'; only CSV is read";
}

// The layers, in document order; false with the reason in `refused` when a tile layer
// cannot be read.
bool read_layers(const XmlNode& map_el, const std::string& path, const std::string& base, Reading& reading,
                 TiledMap& m, std::string& refused) {
    const TiledIo& io = reading.io;
    // A later layer of a name replaces an earlier one, so image layers load their
    // images once all are read: a replaced layer's image is never loaded for it.
    std::map<std::string, const XmlNode*> layer_images;
    for (const XmlNode& e : map_el.children) {
        if (e.name == "layer") {
            TiledTileLayer layer;
            read_layer_head(e, layer);
            layer.width = e.attr_int("width", m.width);
            layer.height = e.attr_int("height", m.height);
            refused = unread_size("layer '" + layer.name + "'", layer.width, layer.height);
            if (!refused.empty()) return false;
            if (const XmlNode* data = e.child("data")) {
                refused = unread_data(*data, layer.name);
                if (!refused.empty()) return false;
                layer.gids = parse_csv_tiles(data->text);
            }
            m.layer_order.push_back({TiledLayerKind::TILES, layer.name});
            m.tile_layers[layer.name] = std::move(layer);
        } else if (e.name == "objectgroup") {
            TiledObjectGroup group;
            read_layer_head(e, group);
            const std::vector<const XmlNode*> objects = e.children_named("object");
            group.objects.reserve(objects.size());
            for (const XmlNode* o : objects) {
                group.objects.push_back(read_object(*o));
                read_properties(*o, "", group.objects.back().properties, reading);
            }
            group.drawing_order.resize(group.objects.size());
            for (uint32_t i = 0; i < group.drawing_order.size(); ++i) group.drawing_order[i] = i;
            if (e.attr_string("draworder", "topdown") != "index") {
                // By y, an object whose y is no number last (so that the order is one).
                const auto y = [&](uint32_t i) {
                    const float v = group.objects[i].y;
                    return std::isnan(v) ? std::numeric_limits<float>::infinity() : v;
                };
                std::stable_sort(group.drawing_order.begin(), group.drawing_order.end(),
                                 [&](uint32_t a, uint32_t b) { return y(a) < y(b); });
            }
            m.layer_order.push_back({TiledLayerKind::OBJECTS, group.name});
            m.object_groups[group.name] = std::move(group);
        } else if (e.name == "imagelayer") {
            TiledImageLayer layer;
            read_layer_head(e, layer);
            layer.offset_x = e.attr_float("offsetx", 0);
            layer.offset_y = e.attr_float("offsety", 0);
            layer_images[layer.name] = e.child("image");
            m.layer_order.push_back({TiledLayerKind::IMAGE, layer.name});
            m.image_layers[layer.name] = std::move(layer);
        } else if (e.name == "group") {
            io.log(format("Warning: Layers inside group '%s' are not loaded: %s", e.attr_string("name", "").c_str(),
                          path.c_str()));
        }
    }
    for (const auto& [name, image] : layer_images) {
        if (!image) continue;
        const TiledImage& loaded =
            tiled_image(m, resolve_relative_path(base, image->attr_string("source", "")), io, TiledImageUse::LAYER);
        TiledImageLayer& layer = m.image_layers[name];
        layer.texture = loaded.texture;
        if (layer.texture) {
            layer.width = loaded.width;
            layer.height = loaded.height;
        }
    }
    return true;
}

}  // namespace

std::vector<uint32_t> parse_csv_tiles(std::string_view text) {
    std::vector<uint32_t> out;
    out.reserve(std::min<size_t>(1024, text.size()));  // no more values than bytes
    const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (separator(c)) {
            ++i;
            continue;
        }
        if (c != '-' && !digit(c)) {  // a stray byte is skipped
            ++i;
            continue;
        }
        bool negative = false;
        if (c == '-') {
            negative = true;
            ++i;
        }
        uint32_t value = 0;
        for (; i < text.size() && digit(text[i]); ++i) value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        out.push_back(negative ? 0u - value : value);
    }
    return out;
}

std::string parent_directory(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return "";
    while (cut > 0 && (path[cut - 1] == '/' || path[cut - 1] == '\\')) --cut;
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);  // a file at the root keeps the root
}

std::string resolve_relative_path(const std::string& base, const std::string& relative) {
    namespace fs = std::filesystem;
    const fs::path joined = fs::path(base) / fs::path(relative);
    std::error_code ec;
    const fs::path absolute = fs::absolute(joined, ec);
    if (ec) return joined.string();
    const fs::path normal = fs::weakly_canonical(absolute, ec);
    if (ec) return joined.string();
    return normal.string();
}

const TiledImage& tiled_image(TiledMap& map, const std::string& path, const TiledIo& io, TiledImageUse use) {
    auto [it, added] = map.images.try_emplace(path);
    TiledImage& image = it->second;
    if (added) {
        image.texture = io.load_texture(path, image.width, image.height, image.error);
        if (!image.texture)
            io.log(format("Error loading %s image: %s (%s)", use == TiledImageUse::TILESET ? "tileset" : "layer",
                          path.c_str(), image.error.c_str()));
    }
    return image;
}

std::string read_tiled_file(const std::string& path, std::string& why) {
    std::string text;
    if (!read_regular_file(path, kTiledFileLimit, text, why)) return std::string();
    if (text.empty()) why = "the file is empty";
    return text;
}

bool load_tiled_map(const std::string& path, const std::string& map_name, const TiledIo& io, TiledMap& m) {
    Reading reading{io};
    XmlNode doc;
    const XmlNode* map_el = read_top_element(path, "TMX", "map", reading, doc);
    if (!map_el) return false;
    const std::string base = parent_directory(path);
    m = TiledMap{};
    m.width = map_el->attr_int("width", 0);
    m.height = map_el->attr_int("height", 0);
    m.tile_width = map_el->attr_int("tilewidth", 32);
    m.tile_height = map_el->attr_int("tileheight", 32);
    if (const std::string refused = unread_size("the map", m.width, m.height); !refused.empty()) {
        io.log(format("Error: Refused TMX file: %s (%s)", path.c_str(), refused.c_str()));
        return false;
    }
    read_properties(*map_el, "", m.properties, reading);
    const std::vector<const XmlNode*> tilesets = map_el->children_named("tileset");
    m.tilesets.reserve(tilesets.size());
    for (const XmlNode* e : tilesets) {
        TiledTileset ts;
        ts.first_gid = e->attr_int("firstgid", 1);
        if (e->has_attr("source")) {
            const std::string tsx = resolve_relative_path(base, e->attr_string("source", ""));
            if (!load_tsx(tsx, ts, reading, m)) {
                if (reading.over) return false;
                io.log(format("Warning: Failed to load TSX: %s", tsx.c_str()));
                continue;
            }
        } else {
            load_tileset(*e, ts, base, io, m);
        }
        m.tilesets.push_back(std::move(ts));
    }
    std::stable_sort(m.tilesets.begin(), m.tilesets.end(),
                     [](const TiledTileset& a, const TiledTileset& b) { return a.first_gid < b.first_gid; });
    std::string refused;
    if (!read_layers(*map_el, path, base, reading, m, refused)) {
        io.log(format("Error: Refused TMX file: %s (%s)", path.c_str(), refused.c_str()));
        return false;
    }
    if (reading.prefix_room) {
        io.log(format("Error: Refused TMX file: %s (the names of class members pass %llu bytes)", path.c_str(),
                      static_cast<unsigned long long>(reading.prefix_room)));
        return false;
    }
    const std::string orientation = map_el->attr_string("orientation", "orthogonal");
    if (orientation != "orthogonal")
        io.log(format("Warning: Map orientation '%s' is drawn as orthogonal: %s", orientation.c_str(), path.c_str()));
    m.reach = tiled_measure_reach(m);

    // A collection's tiles are counted by the images they name: their textures load when
    // a tile is first drawn, so none is loaded yet.
    int anims = 0, collection_tiles = 0;
    for (const TiledTileset& ts : m.tilesets) {
        anims += static_cast<int>(ts.animations.size());
        collection_tiles += static_cast<int>(ts.tile_images.size());
        if (!ts.animations.empty())
            io.log(format("  Tileset '%s': %d animations, %d tile textures, collection=%d", ts.name.c_str(),
                          static_cast<int>(ts.animations.size()), static_cast<int>(ts.tile_images.size()),
                          ts.is_collection ? 1 : 0));
    }
    io.log(format("Loaded Tiled map '%s': %dx%d tiles, %d tilesets (%d anims, %d collection tiles), %d tile layers, "
                  "%d object layers",
                  map_name.c_str(), m.width, m.height, static_cast<int>(m.tilesets.size()), anims, collection_tiles,
                  static_cast<int>(m.tile_layers.size()), static_cast<int>(m.object_groups.size())));
    return true;
}

}  // namespace zvb
