// Building Tiled maps from TMX and TSX text (through an in-memory file set): CSV gids,
// defaults, tileset order, external tilesets and their log lines, layers of each kind,
// properties; then the tile arithmetic: gid to tileset, animation timing, the tile
// under a point and the collision test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game2d/tiled_model.h"

namespace zvb {

bool operator==(const TiledPoint& a, const TiledPoint& b) { return a.x == b.x && a.y == b.y; }
void PrintTo(const TiledPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

std::map<std::string, std::string> g_files;
std::vector<std::string> g_log;
std::vector<std::string> g_loads;  // the paths of textures asked for, in order

std::string read_file(const std::string& path, std::string& why) {
    auto it = g_files.find(path);
    if (it == g_files.end()) why = "no such file";
    return it == g_files.end() ? "" : it->second;
}
// Any path ending in ".png" and present in the file set is an image of 64 x 32.
SDL_Texture* load_texture(const std::string& path, float& w, float& h, std::string& error) {
    g_loads.push_back(path);
    if (!g_files.count(path)) {
        error = "no such file";
        return nullptr;
    }
    w = 64;
    h = 32;
    return reinterpret_cast<SDL_Texture*>(0x1000);
}
void log_line(const std::string& line) { g_log.push_back(line); }
const TiledIo kIo{read_file, load_texture, log_line};

struct TiledModel : ::testing::Test {
    TiledMap m;
    void SetUp() override {
        g_files.clear();
        g_log.clear();
        g_loads.clear();
    }
    bool load(const std::string& tmx) {
        g_files["/maps/m.tmx"] = tmx;
        return load_tiled_map("/maps/m.tmx", "level", kIo, m);
    }
};

TEST(TiledCsv, GidsWrapFlagAndSkipStrayBytes) {
    const struct {
        const char* text;
        std::vector<uint32_t> gids;
    } cases[] = {
        {"1,2,\n3", {1, 2, 3}},
        {"2147483649", {0x80000001u}},
        {"-1", {0xFFFFFFFFu}},
        {"4294967297", {1}},
        {"1,-,2", {1, 0, 2}},
        {"5,-", {5, 0}},
        {"1;2 x3", {1, 2, 3}},
        {"abc", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> gids = parse_csv_tiles(c.text);
        EXPECT_EQ(gids, c.gids) << c.text;
        EXPECT_LE(gids.capacity(), std::string_view(c.text).size()) << c.text;  // no room beyond the text's values
    }
}

TEST(TiledPaths, ParentDirectorySplitsAtBothSeparators) {
    EXPECT_EQ(parent_directory("maps/level.tmx"), "maps");
    EXPECT_EQ(parent_directory("maps\\sub\\level.tmx"), "maps\\sub");
    EXPECT_EQ(parent_directory("maps//level.tmx"), "maps");
    EXPECT_EQ(parent_directory("level.tmx"), "");
    EXPECT_EQ(parent_directory("/level.tmx"), "/");
}

TEST_F(TiledModel, MapDefaultsLayersAndTilesetOrder) {
    g_files["/maps/late.png"] = "png";
    ASSERT_TRUE(load(R"(<?xml version="1.0"?>
<map width="3" height="2">
 <properties>
  <property name=" 	title	 " value="Cave"/>
  <property name="note">  spoken text  </property>
 </properties>
 <tileset firstgid="101" name="late" columns="2" tilewidth="16" tileheight="16"><image source="late.png"/></tileset>
 <tileset name="early" columns="4"><image source="../img/atlas.png"/></tileset>
 <layer name="ground"><data encoding="csv">1,2,3,
4,5,2147483750</data></layer>
 <layer name="hidden" visible="false"><data encoding="csv">1</data></layer>
 <group name="decor"><layer name="nested"/></group>
 <objectgroup name="things" visible="0" opacity="0.5">
  <object id="7" name="door" type="exit" x="10.5" y="20" width="16" height="16" gid="2147483650">
   <properties><property name="to" value="hall"/><property name="empty">text</property></properties>
  </object>
  <object id="8"/>
 </objectgroup>
 <imagelayer name="sky" offsetx="5" offsety="-3"><image source="sky.png"/></imagelayer>
 <layer name="ground"><data>9</data></layer>
</map>)"));
    EXPECT_EQ(m.width, 3);
    EXPECT_EQ(m.tile_width, 32);
    EXPECT_EQ(m.properties.at("title"), "Cave");
    EXPECT_EQ(m.properties.at("note"), "spoken text");
    ASSERT_EQ(m.tilesets.size(), 2u);
    EXPECT_EQ(m.tilesets[0].name, "early");
    EXPECT_EQ(m.tilesets[0].first_gid, 1);
    EXPECT_EQ(m.tilesets[0].tile_width, 32);
    EXPECT_EQ(m.tilesets[1].first_gid, 101);
    EXPECT_EQ(m.tilesets[0].texture, nullptr);  // ../img/atlas.png is not in the file set
    EXPECT_NE(m.tilesets[1].texture, nullptr);
    // The later layer of the same name replaces the data; the name stands twice.
    EXPECT_EQ(m.tile_layers.at("ground").gids, std::vector<uint32_t>{9});
    EXPECT_TRUE(m.tile_layers.at("hidden").visible);
    EXPECT_FALSE(m.object_groups.at("things").visible);
    EXPECT_FLOAT_EQ(m.object_groups.at("things").opacity, 0.5f);
    const TiledObject& door = m.object_groups.at("things").objects[0];
    EXPECT_EQ(door.gid, 0x80000002u);
    EXPECT_FLOAT_EQ(door.x, 10.5f);
    EXPECT_EQ(door.properties.at("to"), "hall");
    EXPECT_EQ(door.properties.at("empty"), "text");
    EXPECT_EQ(m.image_layers.at("sky").texture, nullptr);
    std::vector<std::string> order;
    for (const TiledLayerRef& r : m.layer_order) order.push_back(std::to_string(static_cast<int>(r.kind)) + r.name);
    EXPECT_EQ(order, (std::vector<std::string>{"0ground", "0hidden", "1things", "2sky", "0ground"}));
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "Error loading tileset image: /img/atlas.png (no such file)",
                         "Warning: Layers inside group 'decor' are not loaded: /maps/m.tmx",
                         "Error loading layer image: /maps/sky.png (no such file)",
                         "Loaded Tiled map 'level': 3x2 tiles, 2 tilesets (0 anims, 0 collection tiles), 2 tile "
                         "layers, 1 object layers",
                     }));
}

TEST_F(TiledModel, ExternalTilesetsAndTheirFailures) {
    g_files["/maps/sets/coll.tsx"] = R"(<tileset name="coll" tilewidth="8" tileheight="8">
 <tile id="0"><image source="a.png"/></tile>
 <tile id="3"><image source="../b.png"/>
  <animation><frame tileid="0" duration="50"/><frame tileid="3"/></animation>
  <objectgroup><object x="1" y="2" width="3" height="4"/><object x="5"/></objectgroup>
 </tile>
</tileset>)";
    g_files["/maps/notset.tsx"] = "<map/>";
    ASSERT_TRUE(load(R"(<map width="1" height="1">
 <tileset firstgid="1" source="sets/coll.tsx"/>
 <tileset firstgid="10" source="missing.tsx"/>
 <tileset firstgid="20" source="notset.tsx"/>
</map>)"));
    ASSERT_EQ(m.tilesets.size(), 1u);
    const TiledTileset& ts = m.tilesets[0];
    EXPECT_TRUE(ts.is_collection);
    EXPECT_EQ(ts.tile_images.at(0).path, "/maps/sets/a.png");
    EXPECT_EQ(ts.tile_images.at(3).path, "/maps/b.png");
    EXPECT_TRUE(ts.tile_textures.empty());
    ASSERT_EQ(ts.animations.at(3).frames.size(), 2u);
    EXPECT_EQ(ts.animations.at(3).frames[1].duration_ms, 100);
    ASSERT_EQ(ts.collision_shapes.at(3).size(), 2u);
    EXPECT_EQ(ts.collision_shapes.at(3)[0].points,
              (std::vector<TiledPoint>{{1, 2}, {4, 2}, {4, 6}, {1, 6}}));  // x 1, y 2, 3 x 4
    EXPECT_EQ(ts.collision_shapes.at(3)[1].points, (std::vector<TiledPoint>(4, TiledPoint{5, 0})));
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "Error: Could not read TSX file: /maps/missing.tsx (no such file)",
                         "Warning: Failed to load TSX: /maps/missing.tsx",
                         "Error: No <tileset> element in TSX: /maps/notset.tsx",
                         "Warning: Failed to load TSX: /maps/notset.tsx",
                         "  Tileset 'coll': 1 animations, 2 tile textures, collection=1",
                         "Loaded Tiled map 'level': 1x1 tiles, 1 tilesets (1 anims, 2 collection tiles), 0 tile "
                         "layers, 0 object layers",
                     }));
}

// However often and however spelt a map names an image file, from tilesets inline or
// in files and from image layers, the file is loaded once (a failed one too, reported
// once); a layer replaced by a later one of its name loads nothing.
TEST_F(TiledModel, EachImageFileLoadsOnce) {
    g_files["/maps/a.png"] = g_files["/maps/old.png"] = "png";
    g_files["/maps/sets/s.tsx"] = R"(<tileset columns="4"><image source="../a.png"/></tileset>)";
    const char* sources[] = {"a.png", "./a.png", "sets/../a.png", "gone.png"};
    std::string map = "<map>";
    for (int i = 0; i < 40; ++i)
        map += "<tileset firstgid='" + std::to_string(i * 100 + 1) + "' columns='4'><image source='" +
               sources[i % 4] + "'/></tileset><tileset firstgid='" + std::to_string(i * 100 + 50) +
               "' source='sets/s.tsx'/><imagelayer name='l" + std::to_string(i) + "'><image source='" +
               sources[i % 3] + "'/></imagelayer>";
    map += R"(<imagelayer name="back"><image source="old.png"/></imagelayer>
<imagelayer name="back"><image source="a.png"/></imagelayer></map>)";
    ASSERT_TRUE(load(map));
    EXPECT_EQ(g_loads, (std::vector<std::string>{"/maps/a.png", "/maps/gone.png"}));
    EXPECT_EQ(m.images.size(), 2u);
    EXPECT_EQ(m.images.at("/maps/gone.png").error, "no such file");
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "Error loading tileset image: /maps/gone.png (no such file)"), 1);
    const SDL_Texture* a = m.images.at("/maps/a.png").texture;
    ASSERT_NE(a, nullptr);
    for (const TiledTileset& ts : m.tilesets) {
        const bool gone = ts.first_gid % 100 == 1 && ts.first_gid / 100 % 4 == 3;  // inline, naming gone.png
        EXPECT_EQ(ts.texture, gone ? nullptr : a) << ts.first_gid;
    }
    for (const auto& [name, layer] : m.image_layers) {
        EXPECT_EQ(layer.texture, a) << name;
        EXPECT_FLOAT_EQ(layer.width, 64) << name;
    }
}

// A tile layer stored in any form but CSV refuses the whole map, naming the layer and
// the form (loading it empty would give a map without its ground); the layers before it
// changed nothing.
TEST_F(TiledModel, LayersNotInCsvRefuseTheMap) {
    const struct {
        const char* data;
        const char* why;
    } cases[] = {
        {R"(<data encoding="base64">AQAAAA==</data>)", "layer 'ground' holds its tiles as base64; only CSV is read"},
        {R"(<data encoding="base64" compression="zlib">eJxjZGBgAAAACAAC</data>)",
         "layer 'ground' holds its tiles as base64 compressed with zlib; only CSV is read"},
        {R"(<data encoding="base64" compression="gzip">H4sIAAAAAAAAA2NkYGAAAJzvA2MEAAAA</data>)",
         "layer 'ground' holds its tiles as base64 compressed with gzip; only CSV is read"},
        {R"(<data encoding="base64" compression="zstd">KLUv/SAEIQAAAQAAAA==</data>)",
         "layer 'ground' holds its tiles as base64 compressed with zstd; only CSV is read"},
        {"<data>\n   <tile gid=\"1\"/>\n   <tile/>\n  </data>",
         "layer 'ground' holds its tiles as XML <tile> elements; only CSV is read"},
        {R"(<data encoding="csv"><chunk x="0" y="0" width="16" height="16">1,0</chunk></data>)",
         "layer 'ground' holds the chunks of an infinite map; only maps of a fixed size are read"},
        {R"(<data encoding="base64"><chunk x="-16" y="0" width="16" height="16">AQAAAA==</chunk></data>)",
         "layer 'ground' holds the chunks of an infinite map; only maps of a fixed size are read"},
        {R"(<data encoding="hex">01</data>)", "layer 'ground' holds its tiles in the encoding 'hex'; only CSV is read"},
    };
    for (const auto& c : cases) {
        g_log.clear();
        EXPECT_FALSE(load(std::string(R"(<map width="2" height="1">
 <layer name="sky"><data encoding="csv">1,1</data></layer>
 <layer name="ground" width="2" height="1">)") + c.data + "</layer>\n</map>"))
            << c.data;
        EXPECT_EQ(g_log, std::vector<std::string>{std::string("Error: Refused TMX file: /maps/m.tmx (") + c.why + ")"});
    }
    // CSV, and data with neither an encoding nor tile elements (read as CSV), load.
    EXPECT_TRUE(load(R"(<map width="2" height="1"><layer name="a"><data encoding="csv">
1,2
</data></layer><layer name="b"><data>3,4</data></layer><layer name="c"><data/></layer></map>)"));
    EXPECT_EQ(m.tile_layers.at("b").gids, (std::vector<uint32_t>{3, 4}));
}

// A map or tile layer of a negative size, or of more tiles than a file can list, is no
// map Tiled wrote: refused whole, naming the size.
TEST_F(TiledModel, SizesNoMapHasRefuseTheMap) {
    const struct {
        const char* map;
        const char* why;
    } cases[] = {
        {R"(<map width="-3" height="2"/>)", "the map is -3x2 tiles; a size is never negative"},
        {R"(<map width="2" height="-1"/>)", "the map is 2x-1 tiles; a size is never negative"},
        {R"(<map width="2000000000" height="2000000000"/>)",
         "the map is 2000000000x2000000000 tiles, more than 33554432"},
        {R"(<map width="33554433" height="1"/>)", "the map is 33554433x1 tiles, more than 33554432"},
        {R"(<map width="2" height="1"><layer name="g" width="-2" height="1"><data>1,1</data></layer></map>)",
         "layer 'g' is -2x1 tiles; a size is never negative"},
        {R"(<map width="2" height="1"><layer name="g" width="65536" height="65536"/></map>)",
         "layer 'g' is 65536x65536 tiles, more than 33554432"},
    };
    for (const auto& c : cases) {
        g_log.clear();
        EXPECT_FALSE(load(c.map)) << c.map;
        EXPECT_EQ(g_log, std::vector<std::string>{std::string("Error: Refused TMX file: /maps/m.tmx (") + c.why + ")"});
    }
    EXPECT_TRUE(load(R"(<map width="33554432" height="1"/>)"));
    EXPECT_TRUE(load(R"(<map width="0" height="0"><layer name="g"/></map>)"));
}

// Properties of every type Tiled saves, on the map and on objects: all as text, a
// multi-line string from the element's text (entities decoded), a class's members under
// "NAME.MEMBER"; an object's class under either attribute name.
TEST_F(TiledModel, PropertiesOfEveryType) {
    const std::string props = R"(<properties>
   <property name="name" value="Ann &amp; &quot;Bo&quot;&#9;!"/>
   <property name="hp" type="int" value="-12"/>
   <property name="speed" type="float" value="2.5"/>
   <property name="solid" type="bool" value="true"/>
   <property name="tint" type="color" value="#ff102030"/>
   <property name="unset" type="color" value=""/>
   <property name="next" type="file" value="../maps/next.tmx"/>
   <property name="target" type="object" value="12"/>
   <property name="facing" type="string" propertytype="Direction" value="North"/>
   <property name="story">line 1
line 2 &lt;b&gt;
   indented</property>
   <property name="stats" type="class" propertytype="Stats">
    <properties>
     <property name="armor" type="int" value="3"/>
     <property name="buff" type="class" propertytype="Buff">
      <properties><property name="kind" value="fire"/></properties>
     </property>
    </properties>
   </property>
   <property name="defaults" type="class" propertytype="Stats"/>
  </properties>)";
    const std::map<std::string, std::string> expected = {
        {"name", "Ann & \"Bo\"\t!"},  {"hp", "-12"},           {"speed", "2.5"},
        {"solid", "true"},           {"tint", "#ff102030"},   {"unset", ""},
        {"next", "../maps/next.tmx"}, {"target", "12"},        {"facing", "North"},
        {"story", "line 1\nline 2 <b>\n   indented"},         {"stats.armor", "3"},
        {"stats.buff.kind", "fire"},  {"defaults", ""},
    };
    ASSERT_TRUE(load(R"(<map width="1" height="1">
 )" + props + R"(
 <objectgroup name="things">
  <object id="1" name="coin" class="Coin" x="8" y="8">
  )" + props + R"(
  </object>
  <object id="2" type="Door" class="Ignored" x="0" y="0"/>
 </objectgroup>
</map>)"));
    EXPECT_EQ(m.properties, expected);
    const std::vector<TiledObject>& objects = m.object_groups.at("things").objects;
    EXPECT_EQ(objects[0].properties, expected);
    EXPECT_EQ(objects[0].type, "Coin");
    EXPECT_EQ(objects[1].type, "Door");
}

// Objects of every kind Tiled saves, with what TILED.OBJECTS reports of them; collision
// objects of every kind become shapes in the tile's pixels, turned by their rotation.
TEST_F(TiledModel, ObjectsAndCollisionShapesOfEveryKind) {
    ASSERT_TRUE(load(R"(<map width="1" height="1" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="t" tilewidth="16" tileheight="16" tilecount="1" columns="1">
  <image source="t.png" width="16" height="16"/>
  <tile id="0">
   <objectgroup draworder="index" id="2">
    <object id="1" x="0" y="8" width="16" height="8"/>
    <object id="2" x="8" y="0" width="4" height="2" rotation="90"/>
    <object id="3" x="2" y="2" width="4" height="6"><ellipse/></object>
    <object id="4" x="1" y="1"><point/></object>
    <object id="5" x="0" y="16"><polygon points="0,0 16,-16 16,0"/></object>
    <object id="6" x="0" y="0"><polyline points="0,0 4,4"/></object>
    <object id="7" x="0" y="0"><polygon points="0,0 nan,1 2,2"/></object>
    <object id="8" x="0" y="0"><polygon/></object>
   </objectgroup>
  </tile>
 </tileset>
 <objectgroup name="things">
  <object id="1" x="0" y="30" width="8" height="8"/>
  <object id="2" x="0" y="10"><ellipse/></object>
  <object id="3" x="5" y="6"><point/></object>
  <object id="4" x="1" y="2" rotation="45"><polygon points="0,0 4,0 4,4"/></object>
  <object id="5" x="1" y="2" visible="0"><polyline points="0,0 -3.5,1e3"/></object>
  <object id="6" x="0" y="20" width="40" height="20"><text wrap="1">Hello &amp;
world</text></object>
  <object id="7" gid="3221225473" x="0" y="40" width="16" height="16"/>
 </objectgroup>
</map>)"));
    const std::vector<TiledObject>& o = m.object_groups.at("things").objects;
    ASSERT_EQ(o.size(), 7u);
    const TiledObjectShape kinds[] = {TiledObjectShape::RECTANGLE, TiledObjectShape::ELLIPSE, TiledObjectShape::POINT,
                                      TiledObjectShape::POLYGON,   TiledObjectShape::POLYLINE, TiledObjectShape::TEXT,
                                      TiledObjectShape::RECTANGLE};
    for (size_t i = 0; i < o.size(); ++i) EXPECT_EQ(o[i].shape, kinds[i]) << i;
    EXPECT_EQ(o[3].points, (std::vector<TiledPoint>{{0, 0}, {4, 0}, {4, 4}}));
    EXPECT_FLOAT_EQ(o[3].rotation, 45);
    EXPECT_EQ(o[4].points, (std::vector<TiledPoint>{{0, 0}, {-3.5f, 1000}}));
    EXPECT_FALSE(o[4].visible);
    EXPECT_EQ(o[5].text, "Hello &\nworld");
    EXPECT_EQ(o[6].gid, 0xC0000001u);
    // Drawn by y ("topdown"), ties in file order.
    EXPECT_EQ(m.object_groups.at("things").drawing_order, (std::vector<uint32_t>{3, 4, 2, 1, 5, 0, 6}));

    const std::vector<TiledShape>& shapes = m.tilesets[0].collision_shapes.at(0);
    ASSERT_EQ(shapes.size(), 6u);  // the polygon with a point that is no number and the empty one are left out
    using K = TiledShape::Kind;
    const struct {
        K kind;
        std::vector<TiledPoint> points;
    } expected[] = {
        {K::POLYGON, {{0, 8}, {16, 8}, {16, 16}, {0, 16}}},
        {K::POLYGON, {{8, 0}, {8, 4}, {6, 4}, {6, 0}}},  // 4 x 2 turned a quarter about (8, 0)
        {K::ELLIPSE, {{4, 5}, {6, 5}, {4, 8}}},
        {K::POLYLINE, {{1, 1}}},
        {K::POLYGON, {{0, 16}, {16, 0}, {16, 16}}},
        {K::POLYLINE, {{0, 0}, {4, 4}}},
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(shapes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(shapes[i].points, expected[i].points) << i;
    }
}

TEST_F(TiledModel, FilesThatAreNoMap) {
    EXPECT_FALSE(load_tiled_map("/maps/none.tmx", "x", kIo, m));
    EXPECT_FALSE(load("<!-- only --><tileset/>"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"Error: Could not read TMX file: /maps/none.tmx (no such file)",
                                               "Error: No <map> element in TMX: /maps/m.tmx"}));
}

// A map or tileset past the XML reader's bounds is refused with its reason; all the
// files of one load, a tileset counted each time the map names it, are bounded together.
TEST_F(TiledModel, FilesPastTheBoundsAreRefused) {
    std::string deep;
    for (int i = 0; i < 1000; ++i) deep += "<a>";
    g_files["/maps/deep.tsx"] = "<tileset>" + deep;
    EXPECT_FALSE(load("<map>" + deep));
    EXPECT_TRUE(load(R"(<map><tileset firstgid="1" source="deep.tsx"/><tileset firstgid="5" name="inline"/></map>)"));
    EXPECT_EQ(m.tilesets.size(), 1u);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "Error: Refused TMX file: /maps/m.tmx (elements nested deeper than 200)",
                         "Error: Refused TSX file: /maps/deep.tsx (elements nested deeper than 200)",
                         "Warning: Failed to load TSX: /maps/deep.tsx",
                         "Loaded Tiled map 'level': 0x0 tiles, 1 tilesets (0 anims, 0 collection tiles), 0 tile "
                         "layers, 0 object layers",
                     }));

    // A tileset of 1 MiB named 64 times: the load ends at the reference that passes 64 MiB.
    g_log.clear();
    g_files["/maps/big.tsx"] = "<tileset name='big'>" + std::string(size_t{1} << 20, ' ') + "</tileset>";
    std::string map = "<map>";
    for (int i = 0; i < 64; ++i) map += "<tileset firstgid='" + std::to_string(i + 1) + "' source='big.tsx'/>";
    EXPECT_FALSE(load(map + "</map>"));
    EXPECT_EQ(g_log.back(), "Error: Refused TSX file: /maps/big.tsx (the map and its tilesets pass 67108864 bytes)");
    EXPECT_EQ(g_log.size(), 1u);
}

// Each member of a class property is named with its class's name in front, text the file
// holds once: a long class name over many members would make names of many times the
// file's size. A map whose member names pass 16 bytes per byte of its files is refused;
// on an object as on the map, however the members nest.
TEST_F(TiledModel, ClassMembersPastTheBoundsAreRefused) {
    // A class of a 64 KiB name (nested in one more such class) with `count` members.
    const auto props = [](int count, bool nested) {
        std::string members;
        for (int i = 0; i < count; ++i) members += "<property name='m" + std::to_string(i) + "' value='1'/>";
        const std::string open = "<property name='" + std::string(size_t{1} << 16, 'c') + "' type='class'><properties>";
        const std::string close = "</properties></property>";
        return "<properties>" + (nested ? open + open + members + close + close : open + members + close) +
               "</properties>";
    };
    const auto on_object = [](const std::string& p) {
        return "<map><objectgroup name='o'><object id='1'>" + p + "</object></objectgroup></map>";
    };
    for (const std::string& map : {"<map>" + props(40, false) + "</map>", on_object(props(40, true))}) {
        g_log.clear();
        EXPECT_FALSE(load(map));
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].rfind("Error: Refused TMX file: /maps/m.tmx (the names of class members pass ", 0), 0u)
            << g_log[0];
    }
    // Twelve members of that class take 12 times its name: within the bound.
    ASSERT_TRUE(load(on_object(props(12, false))));
    EXPECT_EQ(m.object_groups.at("o").objects[0].properties.size(), 12u);
}

TEST(TiledArithmetic, GidToTilesetByFirstGid) {
    TiledMap m;
    m.tilesets.resize(2);
    m.tilesets[0].first_gid = 1;
    m.tilesets[1].first_gid = 101;
    EXPECT_EQ(tileset_of(m, 0), nullptr);
    EXPECT_EQ(tileset_of(m, 1), &m.tilesets[0]);
    EXPECT_EQ(tileset_of(m, 100), &m.tilesets[0]);
    EXPECT_EQ(tileset_of(m, 101), &m.tilesets[1]);
    m.tilesets[0].first_gid = 5;
    EXPECT_EQ(tileset_of(m, 4), nullptr);
    EXPECT_EQ(tileset_of(TiledMap{}, 1), nullptr);
}

TEST(TiledArithmetic, AnimationTiming) {
    const auto anim = [](std::vector<TiledFrame> f) {
        TiledAnimation a;
        a.frames = std::move(f);
        return a;
    };
    // Frames of 100 and 200 ms: 250 ms shows the second with 150 elapsed; 125 more
    // return to the first with 75 elapsed.
    TiledAnimation a = anim({{0, 100}, {1, 200}});
    advance_tiled_animation(a, 250);
    EXPECT_EQ(a.current_frame, 1);
    EXPECT_FLOAT_EQ(a.elapsed_ms, 150);
    advance_tiled_animation(a, 125);
    EXPECT_EQ(a.current_frame, 0);
    EXPECT_FLOAT_EQ(a.elapsed_ms, 75);
    advance_tiled_animation(a, -50);  // lowers the time only
    EXPECT_EQ(a.current_frame, 0);
    EXPECT_FLOAT_EQ(a.elapsed_ms, 25);
    // Whole cycles of a long step are dropped: 10,000 cycles of 300 ms, then 130.
    advance_tiled_animation(a, 3000105.0f);
    EXPECT_EQ(a.current_frame, 1);
    EXPECT_FLOAT_EQ(a.elapsed_ms, 30);
    // Durations summing to 0 never advance; negative ones count as 0.
    TiledAnimation z = anim({{0, 0}, {1, -5}});
    advance_tiled_animation(z, 1e6f);
    EXPECT_EQ(z.current_frame, 0);
    TiledAnimation n = anim({{0, -100}, {1, 10}});
    advance_tiled_animation(n, 15);
    EXPECT_EQ(n.current_frame, 1);  // one cycle (10 ms) dropped; the 0 ms frame passes at once
    EXPECT_FLOAT_EQ(n.elapsed_ms, 5);
    // A non-finite step changes nothing.
    TiledAnimation f = anim({{0, 10}, {1, 10}});
    advance_tiled_animation(f, std::numeric_limits<float>::infinity());
    advance_tiled_animation(f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.current_frame, 0);
    EXPECT_FLOAT_EQ(f.elapsed_ms, 0);
}

constexpr uint32_t kH = kGidFlipH, kV = kGidFlipV, kD = kGidFlipD;
constexpr uint32_t kAllFlags[] = {0, kH, kV, kH | kV, kD, kD | kH, kD | kV, kD | kH | kV};

// The flags as the format defines them, on a 4 x 2 picture: the diagonal flip swaps x and
// y first, then the horizontal and the vertical mirror. Tiled's turn to the right is
// D + H, to the left D + V.
TEST(TiledGeometry, FlagsPlacePointsAsTiledDoes) {
    const TiledSize own{4, 2};
    const TiledPoint top_left{0.5f, 0.5f}, top_right{3.5f, 0.5f};
    const struct {
        uint32_t flags;
        TiledPoint top_left, top_right;
    } cases[] = {
        {0, {0.5f, 0.5f}, {3.5f, 0.5f}},
        {kH, {3.5f, 0.5f}, {0.5f, 0.5f}},
        {kV, {0.5f, 1.5f}, {3.5f, 1.5f}},
        {kH | kV, {3.5f, 1.5f}, {0.5f, 1.5f}},
        {kD, {0.5f, 0.5f}, {0.5f, 3.5f}},
        {kD | kH, {1.5f, 0.5f}, {1.5f, 3.5f}},  // turned right: the top edge becomes the right edge
        {kD | kV, {0.5f, 3.5f}, {0.5f, 0.5f}},  // turned left
        {kD | kH | kV, {1.5f, 3.5f}, {1.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        const TiledRect f = (c.flags & kD) ? TiledRect{0, 0, 2, 4} : TiledRect{0, 0, 4, 2};
        EXPECT_EQ(tiled_place_point(top_left, own, c.flags, f), c.top_left) << std::hex << c.flags;
        EXPECT_EQ(tiled_place_point(top_right, own, c.flags, f), c.top_right) << std::hex << c.flags;
    }
}

// The quad a renderer draws (flip inside the destination, then turn clockwise about its
// middle), modelled here, puts every pixel of the picture where the flags place it, for
// every flag set, in a tile larger than its cell, stretched over a cell and turned as a
// tile object about its bottom-left corner.
TEST(TiledGeometry, QuadsDrawWhereTheFlagsPlacePoints) {
    const auto drawn = [](const TiledQuad& q, TiledPoint p, TiledSize own) {
        double u = p.x * q.dst.width / own.width, v = p.y * q.dst.height / own.height;
        if (q.flip_h) u = q.dst.width - u;
        if (q.flip_v) v = q.dst.height - v;
        return tiled_turn_point(q.dst.x + u, q.dst.y + v, static_cast<float>(q.angle),
                                TiledPoint{q.dst.x + q.dst.width / 2, q.dst.y + q.dst.height / 2});
    };
    TiledMap m;
    m.tile_width = m.tile_height = 8;
    TiledTileset tall, grid;
    tall.tile_width = 8;
    tall.tile_height = 16;
    grid = tall;
    grid.grid_size = true;
    for (const TiledTileset* ts : {&tall, &grid})
        for (const uint32_t flags : kAllFlags)
            for (const float turn : {0.0f, 90.0f, 180.0f, 270.0f, -90.0f}) {
                const TiledSize own{8, 16};
                const TiledRect f = tiled_cell_footprint(m, *ts, own, flags, 3, 5);
                const TiledPoint pivot{f.x, f.y + f.height};
                const TiledQuad q = tiled_turn_quad(tiled_tile_quad(f, flags), turn, pivot);
                for (float y = 0.5f; y < 16; y += 1)
                    for (float x = 0.5f; x < 8; x += 1) {
                        const TiledPoint want = tiled_turn_point(tiled_place_point({x, y}, own, flags, f).x,
                                                                 tiled_place_point({x, y}, own, flags, f).y, turn, pivot);
                        const TiledPoint got = drawn(q, {x, y}, own);
                        ASSERT_NEAR(got.x, want.x, 1e-4) << std::hex << flags << std::dec << " turn " << turn;
                        ASSERT_NEAR(got.y, want.y, 1e-4) << std::hex << flags << std::dec << " turn " << turn;
                    }
            }
}

// A tile larger than the map's cells stands at its own size on its cell's bottom-left
// corner (turned by a diagonal flip), or over the cell for a tileset drawn at the grid's
// size; the map's reach takes in every such tile and its shapes.
TEST(TiledGeometry, TallTilesStandOnTheirCells) {
    TiledMap m;
    m.tile_width = m.tile_height = 8;
    m.tilesets.resize(1);
    TiledTileset& ts = m.tilesets[0];
    ts.columns = 1;
    ts.is_collection = false;
    ts.tile_width = 8;
    ts.tile_height = 16;
    const auto at = [&](uint32_t gid) {
        const TiledRect r = tiled_cell_footprint(m, ts, tiled_tile_size(ts, 0), gid, 2, 3);
        return std::vector<float>{r.x, r.y, r.width, r.height};
    };
    EXPECT_EQ(at(1), (std::vector<float>{16, 16, 8, 16}));
    EXPECT_EQ(at(1 | kH | kV), (std::vector<float>{16, 16, 8, 16}));
    EXPECT_EQ(at(1 | kD), (std::vector<float>{16, 24, 16, 8}));
    const TiledReach plain = tiled_measure_reach(m);
    EXPECT_EQ((std::vector<float>{plain.left, plain.top, plain.right, plain.bottom}), (std::vector<float>{0, -8, 16, 8}));
    // A point 4 left of the picture's top-left corner: mirrored by V about the turned
    // picture it lies 12 below the cell's top.
    ts.collision_shapes[0] = {TiledShape{TiledShape::Kind::POLYLINE, {{-4, 0}}}};
    const TiledReach shaped = tiled_measure_reach(m);
    EXPECT_EQ((std::vector<float>{shaped.left, shaped.top, shaped.right, shaped.bottom}),
              (std::vector<float>{-4, -8, 16, 12}));
    ts.grid_size = true;
    EXPECT_EQ(at(1 | kD), (std::vector<float>{16, 24, 8, 8}));
    // A collection tile's own size is its image's.
    ts.is_collection = true;
    ts.tile_images[4] = TiledTileImage{"a.png", 24, 8};
    EXPECT_EQ(tiled_tile_size(ts, 4).width, 24);
    EXPECT_EQ(tiled_tile_size(ts, 5).height, 16);
}

// Shapes against boxes, edges that touch included: a concave polygon (a box in its notch
// meets nothing), an open line, a turned ellipse (a box in the corner of its bounds meets
// nothing), a point, and an ellipse flat to a line.
TEST(TiledGeometry, ShapesMeetBoxes) {
    using K = TiledShape::Kind;
    const std::vector<TiledPoint> cup{{0, 0}, {4, 0}, {4, 10}, {6, 10}, {6, 0}, {10, 0}, {10, 12}, {0, 12}};
    // An ellipse of half axes 8 and 2 turned by 45 degrees about its centre (10, 10).
    const float r = 8 / std::sqrt(2.0f), q = 2 / std::sqrt(2.0f);
    const std::vector<TiledPoint> turned{{10, 10}, {10 + r, 10 + r}, {10 - q, 10 + q}};
    const struct {
        K kind;
        const std::vector<TiledPoint>* points;
        std::vector<TiledPoint> own;
        TiledRect box;
        bool meets;
    } cases[] = {
        {K::POLYGON, &cup, {}, {4.5f, 2, 1, 1}, false},  // in the notch
        {K::POLYGON, &cup, {}, {1, 1, 1, 1}, true},      // inside the left arm
        {K::POLYGON, &cup, {}, {3, 3, 1, 1}, true},      // touching the notch's wall
        {K::POLYGON, &cup, {}, {-5, -5, 30, 30}, true},  // around all of it
        {K::POLYGON, &cup, {}, {11, 0, 2, 2}, false},
        {K::POLYLINE, nullptr, {{0, 0}, {10, 10}}, {6, 0, 2, 2}, false},
        {K::POLYLINE, nullptr, {{0, 0}, {10, 10}}, {4, 3, 2, 2}, true},
        {K::POLYLINE, nullptr, {{0, 0}, {10, 10}}, {2, 2, 0, 0}, true},    // a box of size 0 on the line
        {K::POLYLINE, nullptr, {{0, 0}, {10, 10}}, {1, 0, 2, -1}, false},  // negative height
        {K::POLYLINE, nullptr, {{5, 5}}, {5, 0, 3, 5}, true},              // a point on the edge
        {K::ELLIPSE, &turned, {}, {15, 15, 1, 1}, true},                   // near the end of the long axis
        {K::ELLIPSE, &turned, {}, {15, 4, 1, 1}, false},                   // a corner of its bounds
        {K::ELLIPSE, &turned, {}, {9.5f, 9.5f, 1, 1}, true},               // inside
        {K::ELLIPSE, &turned, {}, {0, 0, 20, 20}, true},                   // around it
        {K::ELLIPSE, &turned, {}, {10, 10, 0, 0}, true},                   // a point at its centre
        {K::ELLIPSE, &turned, {}, {30, 3, 0, 0}, false},                   // a point far off
        {K::ELLIPSE, &turned, {}, {10, 30, 0, 5}, false},  // a box of width 0 in line with the centre
        {K::ELLIPSE, &turned, {}, {-9, 10, 5, 0}, false},  // of height 0, likewise
        {K::ELLIPSE, &turned, {}, {10, 12, 0, 30}, true},  // one reaching into it
        {K::ELLIPSE, nullptr, {{5, 5}, {5, 5}, {5, 9}}, {4, 8, 2, 2}, true},   // width 0: a line
        {K::ELLIPSE, nullptr, {{5, 5}, {5, 5}, {5, 9}}, {6, 8, 2, 2}, false},
    };
    for (const auto& c : cases) {
        const std::vector<TiledPoint>& points = c.points ? *c.points : c.own;
        EXPECT_EQ(tiled_shape_meets_box(c.kind, points, c.box), c.meets)
            << static_cast<int>(c.kind) << " box " << c.box.x << "," << c.box.y << " " << c.box.width << "x" << c.box.height;
    }
}

// A 3 x 2 map of 16-pixel tiles: gids 1 (with flip bits), 0, 2 / 3, 2, 0; tile 2 has
// one collision box (4, 4, 8, 8).
TiledMap small_map() {
    TiledMap m;
    m.width = 3;
    m.height = 2;
    m.tile_width = m.tile_height = 16;
    m.tilesets.resize(1);
    TiledTileset& ts = m.tilesets[0];
    ts.first_gid = 1;
    ts.columns = 4;
    ts.is_collection = false;
    ts.tile_width = ts.tile_height = 16;
    ts.collision_shapes[1] = {TiledShape{TiledShape::Kind::POLYGON, {{4, 4}, {12, 4}, {12, 12}, {4, 12}}}};
    TiledTileLayer l;
    l.width = 3;
    l.height = 2;
    l.gids = {0xE0000001u, 0, 2, 3, 2, 0};
    m.tile_layers["g"] = l;
    m.reach = tiled_measure_reach(m);
    return m;
}

TEST(TiledArithmetic, TileAtPoints) {
    TiledMap m = small_map();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y;
        uint32_t id;
    } cases[] = {{0, 0, 1}, {-5, 3, 1}, {40, 20, 0}, {20, 20, 2}, {47, 0, 2}, {48, 0, 0}, {0, 32, 0},
                 {-16, 0, 0}, {1e30f, 0, 0}, {-inf, 0, 0}, {nan, 0, 0}, {0, inf, 0}};
    for (const auto& c : cases) EXPECT_EQ(tiled_tile_at(m, "g", c.x, c.y), c.id) << c.x << "," << c.y;
    EXPECT_EQ(tiled_tile_at(m, "none", 0, 0), 0u);
    m.tile_width = 0;
    EXPECT_EQ(tiled_tile_at(m, "g", 0, 0), 0u);
}

TEST(TiledArithmetic, CollisionsWithCellsAndBoxes) {
    TiledMap m = small_map();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, y, w, h;
        bool hit;
    } cases[] = {
        {17, 1, 4, 4, false},    // empty cell (1, 0)
        {0, 0, 2, 2, true},      // tile 1 without boxes: its whole cell
        {32, 0, 3, 3, false},    // tile 2's cell, outside its box
        {36, 4, 1, 1, true},     // inside its box
        {44, 4, 4, 4, true},     // touching the box's right edge meets it
        {-4, 0, 4, 4, true},     // touching tile 1's cell from the left meets it
        {16, 0, 4, 4, true},     // and from the right
        {0, 16, 4, 4, true},     // tile 3 below it, touched from below
        {28, 12, 4, 4, false},   // tile 2's cell at (1, 1), short of its box at (20, 20)
        {-20, -20, 4, 4, false}, // left of and above the map
        {-1e6f, -1e6f, 2e6f, 2e6f, true},
        {2, 2, -1, 4, false},    // a box of negative width meets nothing
        {8, 8, 0, 0, true},      // a box of size 0 meets what it lies on
        {inf, 0, 4, 4, false},
        {-inf, 0, inf, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tiled_collides(m, "g", c.x, c.y, c.w, c.h), c.hit) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_FALSE(tiled_collides(m, "none", 0, 0, 10, 10));
    // A tileset of two tiles holds no tile 3: it collides nowhere (as it draws nothing).
    EXPECT_TRUE(tiled_collides(m, "g", 2, 18, 2, 2));
    m.tilesets[0].tile_count = 2;
    EXPECT_FALSE(tiled_collides(m, "g", 2, 18, 2, 2));
    // A layer the file calls negative in height has no rows.
    m.tile_layers["g"].height = -2;
    EXPECT_FALSE(tiled_collides(m, "g", 0, 0, 10, 10));
    m.tile_height = 0;
    EXPECT_FALSE(tiled_collides(m, "g", 0, 0, 10, 10));
}

}  // namespace
}  // namespace zvb
