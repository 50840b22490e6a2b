// Building Tiled maps from TMX and TSX text (through an in-memory file set): CSV gids,
// defaults, tileset order, external tilesets and their log lines, layers of each kind,
// properties; then the tile arithmetic: gid to tileset, animation timing, the tile
// under a point and the collision test.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game2d/tiled_model.h"

namespace zvb {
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
 <layer name="b64" visible="false"><data encoding="base64">AAAA</data></layer>
 <group><layer name="nested"/></group>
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
    EXPECT_TRUE(m.tile_layers.at("b64").gids.empty());
    EXPECT_TRUE(m.tile_layers.at("b64").visible);
    EXPECT_FALSE(m.object_groups.at("things").visible);
    EXPECT_FLOAT_EQ(m.object_groups.at("things").opacity, 0.5f);
    const TiledObject& door = m.object_groups.at("things").objects[0];
    EXPECT_EQ(door.gid, 0x80000002u);
    EXPECT_FLOAT_EQ(door.x, 10.5f);
    EXPECT_EQ(door.properties.at("to"), "hall");
    EXPECT_EQ(door.properties.at("empty"), "");
    EXPECT_EQ(m.image_layers.at("sky").texture, nullptr);
    std::vector<std::string> order;
    for (const TiledLayerRef& r : m.layer_order) order.push_back(std::to_string(static_cast<int>(r.kind)) + r.name);
    EXPECT_EQ(order, (std::vector<std::string>{"0ground", "0b64", "1things", "2sky", "0ground"}));
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[0], "Error loading tileset image: /img/atlas.png (no such file)");
    EXPECT_EQ(g_log[1], "Error loading layer image: /maps/sky.png (no such file)");
    EXPECT_EQ(g_log[2],
              "Loaded Tiled map 'level': 3x2 tiles, 2 tilesets (0 anims, 0 collection tiles), 2 tile layers, 1 object "
              "layers");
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
    EXPECT_EQ(ts.tile_images.at(0), "/maps/sets/a.png");
    EXPECT_EQ(ts.tile_images.at(3), "/maps/b.png");
    EXPECT_TRUE(ts.tile_textures.empty());
    ASSERT_EQ(ts.animations.at(3).frames.size(), 2u);
    EXPECT_EQ(ts.animations.at(3).frames[1].duration_ms, 100);
    ASSERT_EQ(ts.collision_boxes.at(3).size(), 2u);
    EXPECT_FLOAT_EQ(ts.collision_boxes.at(3)[1].width, 0);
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

// A 3 x 2 map of 16-pixel tiles: gids 1 (with flip bits), 0, 2 / 3, 2, 0; tile 2 has
// one collision box (4, 4, 8, 8).
TiledMap small_map() {
    TiledMap m;
    m.width = 3;
    m.height = 2;
    m.tile_width = m.tile_height = 16;
    m.tilesets.resize(1);
    m.tilesets[0].first_gid = 1;
    m.tilesets[0].collision_boxes[1] = {TiledRect{4, 4, 8, 8}};
    TiledTileLayer l;
    l.width = 3;
    l.height = 2;
    l.gids = {0xE0000001u, 0, 2, 3, 2, 0};
    m.tile_layers["g"] = l;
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
        {28, 12, 4, 4, false},   // tile 2's cell at (1, 1), short of its box at (20, 20)
        {-20, -20, 4, 4, false}, // left of and above the map
        {-1e6f, -1e6f, 2e6f, 2e6f, true},
        {inf, 0, 4, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tiled_collides(m, "g", c.x, c.y, c.w, c.h), c.hit) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_FALSE(tiled_collides(m, "none", 0, 0, 10, 10));
    m.tile_height = 0;
    EXPECT_FALSE(tiled_collides(m, "g", 0, 0, 10, 10));
}

}  // namespace
}  // namespace zvb
