// The kit's drawing, read back pixel by pixel: sprite grid
// cells, flips, the rotation pivot, z-order, a created sprite's PNG round trip,
// tilemaps, Tiled maps with atlas and collection tilesets (flipped and turned tiles,
// image layers, collision boxes, one texture per image file), the loader's log lines,
// particles, maps and sprites that outlive a second SCREEN, and the textures of deleted
// sprites given back.
// Fixture files are made here, in a temporary folder: PNGs through SPRITE.CREATE and
// SPRITE.SAVE, TMX and TSX texts written out.
#include <SDL3_image/SDL_image.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "game2d/camera.h"
#include "game2d/sprites.h"
#include "unit/engine/heap_in_use.h"
#include "unit/engine/test_values.h"
#include "unit/graphics/graphics_test_support.h"
#include "unit/platform/special_files.h"

namespace zvb::test {
namespace {

std::vector<std::string> g_sdl_log;
void capture_log(void*, int, SDL_LogPriority, const char* message) { g_sdl_log.emplace_back(message); }

using PixelFn = std::function<uint32_t(int x, int y)>;  // 0xRRGGBBAA

struct Kit : Screen {
    std::string dir;
    void SetUp() override {
        Screen::SetUp();
        char tmpl[] = "/tmp/zvb_game2d_XXXXXX";
        dir = mkdtemp(tmpl);
        g_sdl_log.clear();
        SDL_SetLogOutputFunction(capture_log, nullptr);
    }
    void TearDown() override {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        Screen::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
    // A created sprite painted by the function; its id.
    int64_t painted(int w, int h, const PixelFn& colour) {
        const int64_t id = c("SPRITE.CREATE", {I(w), I(h)}).i;
        std::vector<Value> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = colour(x, y);
                for (int shift : {24, 16, 8, 0}) px.push_back(I((v >> shift) & 0xFF));
            }
        c("SPRITE.SETBUFFER", {I(id), value_new_array(std::move(px))});
        return id;
    }
    // The same, saved as a PNG under the name, the sprite deleted.
    std::string png(const std::string& name, int w, int h, const PixelFn& colour) {
        const int64_t id = painted(w, h, colour);
        c("SPRITE.SAVE", {I(id), S(file(name).c_str())});
        c("SPRITE.DELETE", {I(id)});
        return file(name);
    }
    void clear() { c("CLS"); }
    // Loads, as "lv", a map of two cells after the TSX files `sets` (a gid each): a tile
    // of an atlas of the image `atlas` and a collection tile of the image `tile`, and an
    // image layer of `layer`, none of which loads. Draws it twice (the collection tile's
    // image is tried there), nothing on either cell, and frees it. The log of the load
    // and the drawing.
    std::vector<std::string> map_without_images(const std::vector<std::string>& sets, const std::string& atlas,
                                                const std::string& tile, const std::string& layer) {
        std::string map = R"(<map width="2" height="1" tilewidth="16" tileheight="16">)";
        int gid = 1;
        for (const std::string& set : sets)
            map += R"(<tileset firstgid=")" + std::to_string(gid++) + R"(" source=")" + set + R"("/>)";
        const std::string first = std::to_string(gid), second = std::to_string(gid + 1);
        map += R"(<tileset firstgid=")" + first + R"(" name="atlas" tilewidth="16" tileheight="16" columns="1">)" +
               R"(<image source=")" + atlas + R"("/></tileset>)" + R"(<tileset firstgid=")" + second +
               R"(" name="tiles" tilewidth="16" tileheight="16"><tile id="0"><image source=")" + tile +
               R"("/></tile></tileset>)" + R"(<imagelayer name="sky"><image source=")" + layer +
               R"("/></imagelayer>)" + R"(<layer name="ground" width="2" height="1"><data encoding="csv">)" + first +
               "," + second + "</data></layer></map>";
        write("map.tmx", map);
        g_sdl_log.clear();
        EXPECT_TRUE(c("TILED.LOAD", {S("lv"), S(file("map.tmx").c_str())}).i);
        for (int i = 0; i < 2; ++i) c("TILED.DRAW", {S("lv"), I(0), I(0)});
        expect_pixels(read_frame(), {{8, 8, kBlack}, {24, 8, kBlack}});
        c("TILED.FREE", {S("lv")});
        return g_sdl_log;
    }
};

const std::string kLoadedTwoCells =
    "Loaded Tiled map 'lv': 2x1 tiles, 2 tilesets (0 anims, 1 collection tiles), 1 tile layers, 0 object layers";

constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, W = 0xFFFFFFFF, Y = 0xFFFF00FF;
// Left half red, right half green.
uint32_t halves(int x, int, int w) { return x < w / 2 ? R : G; }

TEST_F(Kit, GridCellsOfALoadedSheet) {
    // 64 x 32 sheet of 16 x 16 cells; cell k is a grey of level 20 * (k + 1).
    const std::string sheet = png("sheet.png", 64, 32, [](int x, int y) {
        const uint32_t level = 20u * static_cast<uint32_t>(y / 16 * 4 + x / 16 + 1);
        return level << 24 | level << 16 | level << 8 | 0xFF;
    });
    const int64_t whole = c("SPRITE.LOAD", {S(sheet.c_str()), I(32)}).i;  // two arguments: no grid
    EXPECT_EQ(c("SPRITE.WIDTH", {I(whole)}).d, 64);
    const int64_t id = c("SPRITE.LOAD", {S(sheet.c_str()), I(16), I(16)}).i;
    EXPECT_EQ(sprite_table().at(static_cast<int32_t>(id)).frames_per_row, 4);
    c("SPRITE.FRAME", {I(id), I(5)});
    c("SPRITE.POS", {I(id), I(100), I(100)});
    c("SPRITE.DRAW", {I(id)});
    EXPECT_EQ(read_frame().at(108, 108), 0x787878u);  // cell 5: level 120
    // A frame larger than the picture is refused, and no sprite is made of it.
    const size_t sprites = sprite_table().size();
    EXPECT_EQ(err("SPRITE.LOAD", {S(sheet.c_str()), I(100), I(16)}),
              "#99 SPRITE.LOAD: frame of 100x16 pixels is larger than the picture of 64x32");
    EXPECT_EQ(err("SPRITE.LOAD", {S(sheet.c_str()), I(16), I(33)}),
              "#99 SPRITE.LOAD: frame of 16x33 pixels is larger than the picture of 64x32");
    EXPECT_EQ(sprite_table().size(), sprites);
    EXPECT_EQ(c("SPRITE.LOAD", {S(sheet.c_str()), I(64), I(32)}).i, id + 1);  // the whole picture fits
    EXPECT_EQ(err("SPRITE.LOAD", {S(file("none.png").c_str())}).rfind("#99 SPRITE.LOAD: ", 0), 0u);
}

// A frame reaching past the bottom of its sheet shows the rows the sheet has, at the
// sprite's scale, mirrored with the frame, and nothing under the rest of its box: the
// renderer stretched the rows there over the whole box.
TEST_F(Kit, FramesOverhangingTheirSheetAreCut) {
    // 64 x 40 of 16 x 16 cells: the third row of cells holds 8 rows, 4 red then 4 green.
    const std::string sheet = png("short.png", 64, 40, [](int, int y) { return y < 32 ? W : y < 36 ? R : G; });
    const int64_t id = c("SPRITE.LOAD", {S(sheet.c_str()), I(16), I(16)}).i;
    c("SPRITE.FRAME", {I(id), I(8)});
    c("SPRITE.POS", {I(id), I(100), I(100)});
    c("SPRITE.DRAW", {I(id)});
    c("SPRITE.FLIP", {I(id), I(0), I(1)});
    c("SPRITE.POS", {I(id), I(200), I(100)});
    c("SPRITE.DRAW", {I(id)});
    expect_pixels(read_frame(), {{108, 101, kRed},   {108, 106, kGreen}, {108, 109, kBlack}, {108, 114, kBlack},
                                 {208, 101, kBlack}, {208, 106, kBlack}, {208, 109, kGreen}, {208, 114, kRed}});
}

TEST_F(Kit, FlipsPivotAndAlpha) {
    const int64_t id = painted(16, 16, [](int x, int y) { return halves(x, y, 16); });
    c("SPRITE.POS", {I(id), I(10), I(10)});
    c("SPRITE.FLIP", {I(id), I(1)});
    c("SPRITE.DRAW", {I(id)});
    expect_pixels(read_frame(), {{12, 12, kGreen}, {22, 12, kRed}}, "flipped");
    clear();
    // Origin (8, 0), scale 2, rotation 90: the 32 x 32 box at (100, 50) turns clockwise
    // about (116, 50), so the red half lands above the pivot and the green below it.
    c("SPRITE.FLIP", {I(id), I(0)});
    c("SPRITE.POS", {I(id), I(100), I(50)});
    c("SPRITE.SCALE", {I(id), I(2)});
    c("SPRITE.SET_ORIGIN", {I(id), I(8), I(0)});
    c("SPRITE.ROTATE", {I(id), I(90)});
    c("SPRITE.DRAW", {I(id)});
    expect_pixels(read_frame(), {{100, 45, kRed}, {100, 55, kGreen}, {110, 75, kBlack}, {120, 55, kBlack}, {80, 55, kBlack}}, "turned");
}

TEST_F(Kit, ZOrderThenIdOrderAtAnyCount) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back(painted(4, 4, [i](int, int) { return i % 2 ? G : R; }));
        c("SPRITE.POS", {I(ids.back()), I(50), I(50)});
    }
    c("SPRITE.DRAW_ALL");
    EXPECT_EQ(read_frame().at(51, 51), kGreen);  // equal z: the highest id (odd: green) last
    c("SPRITE.ZORDER", {I(ids[10]), I(5)});       // red, above all
    c("SPRITE.DRAW_ALL");
    EXPECT_EQ(read_frame().at(51, 51), kRed);
    c("SPRITE.VISIBLE", {I(ids[10]), I(0)});
    c("SPRITE.DRAW_ALL");
    EXPECT_EQ(read_frame().at(51, 51), kGreen);
}

TEST_F(Kit, DrawAllFollowsTheCamera) {
    const int64_t id = painted(4, 4, [](int, int) { return W; });
    c("SPRITE.POS", {I(id), I(150), I(20)});
    c("CAM.SET", {I(100), I(0)});
    c("SPRITE.DRAW_ALL");
    c("SPRITE.DRAW", {I(id)});
    c("SPRITE.DRAW_ALL", {I(0), I(100)});  // explicit x; y as given
    expect_pixels(read_frame(), {{51, 21, kWhite}, {151, 21, kWhite}, {101, 21, kBlack}});
    c("SPRITE.DRAW_ALL", {I(140)});  // x given, y from the camera
    EXPECT_EQ(read_frame().at(11, 21), kWhite);
}

TEST_F(Kit, CreatedSpritePngRoundTrip) {
    EXPECT_EQ(err("SPRITE.CREATE", {I(0), I(10)}), "#99 SPRITE.CREATE: width/height must be 1..4096");
    EXPECT_EQ(err("SPRITE.CREATE", {I(4097), I(1)}), "#99 SPRITE.CREATE: width/height must be 1..4096");
    const int64_t id = c("SPRITE.CREATE", {I(3), I(2)}).i;
    c("SPRITE.SETPIXEL", {I(id), I(0), I(0), I(300), I(2), I(3), I(-1)});
    c("SPRITE.SETPIXEL", {I(id), I(2), I(1), I(10), I(20), I(30), I(40)});
    EXPECT_EQ(err("SPRITE.SETPIXEL", {I(id), I(3), I(0), I(0), I(0), I(0), I(0)}),
              "#99 SPRITE.SETPIXEL: pixel (3,0) out of bounds for 3x2");
    EXPECT_EQ(err("SPRITE.SETBUFFER", {I(id), value_new_array(std::vector<Value>(15, I(0)))}),
              "#99 SPRITE.SETBUFFER: array length 15 does not match 3x2x4 = 24");
    EXPECT_EQ(err("SPRITE.SETBUFFER", {I(id), I(1)}), "#99 SPRITE.SETBUFFER: second arg must be a flat RGBA array");
    const std::string path = file("round.png");
    c("SPRITE.SAVE", {I(id), S(path.c_str())});
    SDL_Surface* s = IMG_Load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 3);
    EXPECT_EQ(s->h, 2);
    Uint8 r, g, b, a;
    SDL_ReadSurfacePixel(s, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ((std::array<int, 4>{r, g, b, a}), (std::array<int, 4>{44, 2, 3, 255}));
    SDL_ReadSurfacePixel(s, 2, 1, &r, &g, &b, &a);
    EXPECT_EQ((std::array<int, 4>{r, g, b, a}), (std::array<int, 4>{10, 20, 30, 40}));
    SDL_ReadSurfacePixel(s, 1, 0, &r, &g, &b, &a);
    EXPECT_EQ(a, 0);  // untouched pixels stay transparent
    SDL_DestroySurface(s);
    // SETBUFFER clamps where SETPIXEL wraps.
    std::vector<Value> px(24, I(300));
    px[0] = I(-5);
    c("SPRITE.SETBUFFER", {I(id), value_new_array(std::move(px))});
    c("SPRITE.SAVE", {I(id), S(path.c_str())});
    s = IMG_Load(path.c_str());
    SDL_ReadSurfacePixel(s, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ((std::array<int, 4>{r, g, b, a}), (std::array<int, 4>{0, 255, 255, 255}));
    SDL_DestroySurface(s);
}

// A sprite's texture is made for it alone, so it goes with the sprite; an image the
// program holds by id (GFX.LOADIMAGE) stays whatever sprites come and go.
TEST_F(Kit, DeletedSpritesGiveTheirTexturesBack) {
    const std::string path = png("red.png", 8, 8, [](int, int) { return R; });
    const int64_t image = c("GFX.LOADIMAGE", {S(path.c_str())}).i;
    std::vector<int32_t> textures;
    for (int64_t id : {c("SPRITE.LOAD", {S(path.c_str())}).i, c("SPRITE.CREATE", {I(8), I(8)}).i}) {
        textures.push_back(sprite_table().at(static_cast<int32_t>(id)).image_id);
        c("SPRITE.DELETE", {I(id)});
    }
    for (int32_t t : textures) EXPECT_EQ(image_table_find(t), nullptr) << "image " << t;
    c("GFX.DRAWIMAGE", {I(image), I(0), I(0)});
    expect_pixels(read_frame(), {{4, 4, kRed}});

    // A game that makes, draws and deletes a sprite every frame.
    auto round = [&] {
        const int64_t id = c("SPRITE.CREATE", {I(32), I(32)}).i;
        c("SPRITE.SETPIXEL", {I(id), I(1), I(1), I(255), I(0), I(0), I(255)});
        c("SPRITE.DRAW", {I(id)});
        const int32_t texture = sprite_table().at(static_cast<int32_t>(id)).image_id;
        c("SPRITE.DELETE", {I(id)});
        return texture;
    };
    round();
    c("SCREENFLIP");
    int kept = 0;
    const size_t grew = heap_growth([&] {
        for (int i = 0; i < 10000; ++i) {
            kept += image_table_find(round()) != nullptr;
            c("SCREENFLIP");
        }
    });
    EXPECT_EQ(kept, 0);
    EXPECT_LT(grew, 2u * 1024 * 1024) << "bytes";  // about 45 MB when every texture stays

    // The same within one frame. A GL driver frees a drawn texture only once that
    // drawing is done, which nothing asks for before a present: it is waited for
    // whenever the textures given back since it last was hold a few megabytes.
    const size_t before = heap_in_use();
    size_t peak = before;
    for (int i = 0; i < 10000; ++i) {
        round();
        if (i % 16 == 0) peak = std::max(peak, heap_in_use());
    }
    EXPECT_LT(peak - before, 32u * 1024 * 1024) << "bytes";  // about 120 MB with no wait
}

TEST_F(Kit, TilemapDrawsCellSix) {
    // Tileset 64 x 32 of 16-pixel tiles: cell (1, 1), id 6, is yellow; the rest blue.
    const std::string set = png("set.png", 64, 32, [](int x, int y) { return x / 16 == 1 && y / 16 == 1 ? Y : B; });
    const int64_t image = c("GFX.LOADIMAGE", {S(set.c_str())}).i;
    EXPECT_EQ(err("TILEMAP.CREATE", {S("m"), I(999), value_new_array(), I(16), I(16)}),
              "#99 TILEMAP.CREATE: invalid tileset image id");
    c("TILEMAP.CREATE", {S("m"), I(image), value_new_array({value_new_array({I(6), I(0), I(-1)}), value_new_array({I(1)})}),
                         I(16), I(16)});
    c("CAM.SET", {I(0), I(-100)});
    c("TILEMAP.DRAW", {S("m"), I(0)});  // x 0, y from the camera
    expect_pixels(read_frame(), {{8, 108, 0xFFFF00}, {24, 108, kBlack}, {40, 108, kBlack}, {8, 124, kBlue}});
    const Value size = c("TILEMAP.SIZE", {S("m")});
    EXPECT_EQ(value_as_array(size)->items[0].i, 3);
    EXPECT_EQ(value_as_array(size)->items[1].i, 2);
    c("TILEMAP.SET", {S("m"), I(2), I(1), I(5)});  // no such cell: ignored
    EXPECT_EQ(c("TILEMAP.GET", {S("m"), I(2), I(1)}).i, 0);
    EXPECT_EQ(err("TILEMAP.DRAW", {S("M")}), "#99 TILEMAP.DRAW: unknown tilemap 'M'");
    // A tile size of 0 draws nothing and raises nothing.
    c("TILEMAP.CREATE", {S("z"), I(image), value_new_array({value_new_array({I(1)})}), I(0), I(16)});
    c("CLS");
    c("TILEMAP.DRAW", {S("z"), I(0), I(0)});
    EXPECT_EQ(read_frame().at(0, 0), kBlack);
    EXPECT_EQ(c("TILEMAP.TILE_AT", {S("z"), I(0), I(0)}).i, 0);
}

// No tile or frame shows a pixel from outside its cell, at any scale of the screen and
// any position of the camera: an atlas of 8 x 8 cells whose middle cell is red and the
// eight around it blue, its middle cell drawn as tilemap tiles, Tiled tiles (a layer and
// a tile object), a sprite's frame (upright, enlarged and turned) and an image region,
// on screens of scale 1, 2, 3 and 1.5 at camera positions whole and fractional. Every
// window pixel comes back red or the black of the screen, as read from the window.
TEST_F(Kit, CellsShowNothingOfTheirNeighbours) {
    const std::string atlas = png("atlas.png", 24, 24, [](int x, int y) { return x / 8 == 1 && y / 8 == 1 ? R : B; });
    write("cells.tmx", R"(<map width="2" height="2" tilewidth="8" tileheight="8">
 <tileset firstgid="1" name="atlas" tilewidth="8" tileheight="8" columns="3"><image source="atlas.png"/></tileset>
 <layer name="cells" width="2" height="2"><data encoding="csv">5,5,5,5</data></layer>
 <objectgroup name="things"><object x="20" y="16" width="8" height="8" gid="5"/></objectgroup>
</map>)");
    const Value cells = value_new_array({value_new_array({I(5), I(5)}), value_new_array({I(5), I(5)})});
    for (const double scale : {1.0, 2.0, 3.0, 1.5}) {
        c("SCREEN", {I(64), I(48), S("cells"), F(scale)});
        const int64_t image = c("GFX.LOADIMAGE", {S(atlas.c_str())}).i;
        c("TILEMAP.CREATE", {S("m"), I(image), cells, I(8), I(8)});
        ASSERT_TRUE(c("TILED.LOAD", {S("lv"), S(file("cells.tmx").c_str())}).i);
        const int64_t upright = c("SPRITE.LOAD", {S(atlas.c_str()), I(8), I(8)}).i;
        const int64_t turned = c("SPRITE.LOAD", {S(atlas.c_str()), I(8), I(8)}).i;
        for (const int64_t id : {upright, turned}) c("SPRITE.FRAME", {I(id), I(4)});
        c("SPRITE.SCALE", {I(turned), F(1.7)});
        c("SPRITE.ROTATE", {I(turned), I(30)});
        for (const double at : {0.0, 0.25, 0.5, 0.75, 0.3, 0.61}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", at " + std::to_string(at));
            c("CLS");
            c("CAM.SET", {F(-at), F(-at)});
            c("TILEMAP.DRAW", {S("m")});
            c("TILED.DRAW", {S("lv"), F(-24 - at), F(-at)});
            c("SPRITE.POS", {I(upright), F(2 + at), F(22 + at)});
            c("SPRITE.POS", {I(turned), F(16 + at), F(24 + at)});
            c("SPRITE.DRAW_ALL", {I(0), I(0)});
            c("GFX.DRAWIMAGE_REGION", {I(image), I(8), I(8), I(8), I(8), F(36 + at), F(24 + at), F(11), F(13)});
            const Frame f = read_frame();
            int red = 0;
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x) {
                    ASSERT_TRUE(f.at(x, y) == kRed || f.at(x, y) == kBlack)
                        << "window pixel (" << x << ", " << y << ") is " << std::hex << f.at(x, y);
                    red += f.at(x, y) == kRed;
                }
            // The drawn area, about 16 x 16 + 8 x 8 + 8 x 8 (Tiled) + 8 x 8 + 13.6 x 13.6 + 11 x 13.
            EXPECT_GT(red, static_cast<int>(650 * scale * scale));
        }
        c("TILED.FREE", {S("lv")});
    }
}

// Atlas 32 x 16 (tile 0 red, tile 1 blue), a TSX collection tileset of halves images,
// an image layer, and an object group.
struct TiledKit : Kit {
    void SetUp() override {
        Kit::SetUp();
        png("atlas.png", 32, 16, [](int x, int) { return x < 16 ? R : B; });
        std::filesystem::create_directory(file("sets"));
        png("sets/halves.png", 16, 16, [](int x, int y) { return halves(x, y, 16); });
        png("sky.png", 8, 8, [](int, int) { return W; });
        write("sets/coll.tsx", R"(<?xml version="1.0"?>
<tileset name="coll" tilewidth="16" tileheight="16" tilecount="1" columns="0">
 <tile id="0"><image source="halves.png" width="16" height="16"/>
  <objectgroup><object x="0" y="0" width="4" height="4"/></objectgroup></tile>
</tileset>)");
        write("map.tmx", R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" width="4" height="2" tilewidth="16" tileheight="16">
 <properties><property name="name" value="test"/></properties>
 <tileset firstgid="10" source="sets/coll.tsx"/>
 <tileset firstgid="1" name="atlas" tilewidth="16" tileheight="16" columns="2"><image source="atlas.png"/></tileset>
 <tileset firstgid="20" source="sets/missing.tsx"/>
 <imagelayer name="sky" offsetx="100" offsety="40"><image source="sky.png"/></imagelayer>
 <layer name="ground" width="4" height="2"><data encoding="csv">
1,2,10,2147483658,
2,1,536870922,3221225482
</data></layer>
 <objectgroup name="things"><object id="3" name="key" x="0" y="80" width="16" height="16" gid="2"/></objectgroup>
</map>)");
    }
};

TEST_F(TiledKit, LoadsDrawsAndAnswers) {
    ASSERT_TRUE(c("TILED.LOAD", {S("lv"), S(file("map.tmx").c_str())}).i);
    EXPECT_EQ(g_sdl_log, (std::vector<std::string>{
                             "Error: Could not read TSX file: " + file("sets/missing.tsx") + " (No such file or directory)",
                             "Warning: Failed to load TSX: " + file("sets/missing.tsx"),
                             "Loaded Tiled map 'lv': 4x2 tiles, 2 tilesets (0 anims, 1 collection tiles), 1 tile "
                             "layers, 1 object layers",
                         }));
    c("TILED.DRAW", {S("lv"), I(0), I(0)});
    expect_pixels(read_frame(), {
                                    {8, 8, kRed},     {24, 8, kBlue},                     // atlas tiles
                                    {36, 8, kRed},    {44, 8, kGreen},                    // collection tile
                                    {52, 8, kGreen},  {60, 8, kRed},                      // flipped horizontally
                                    {8, 24, kBlue},   {24, 24, kRed},                     // second row
                                    {40, 20, kRed},   {40, 28, kGreen},                   // turned 90 degrees
                                    {52, 20, kGreen}, {60, 28, kRed},                     // flipped both ways
                                    {104, 44, kWhite}, {8, 72, kBlue},                    // image layer, tile object
                                });
    c("CLS");
    c("CAM.SET", {I(8), I(0)});
    c("TILED.DRAW_LAYER", {S("lv"), S("ground")});
    EXPECT_EQ(read_frame().at(10, 8), kBlue);  // the camera moved the layer left by 8
    EXPECT_EQ(c("TILED.TILE_AT", {S("lv"), S("ground"), I(56), I(4)}).i, 10);
    EXPECT_EQ(c("TILED.TILE_AT", {S("lv"), S("ground"), I(64), I(4)}).i, 0);
    const Value size = c("TILED.SIZE", {S("lv")});
    EXPECT_EQ(value_as_array(size)->items[0].i, 64);
    const Value objects = c("TILED.OBJECTS", {S("lv"), S("things")});
    ASSERT_EQ(value_as_array(objects)->items.size(), 1u);
    EXPECT_EQ(value_to_string(value_as_array(objects)->items[0]), R"({"id": 3, "name": "key", "type": "", "x": 0, "y": 80, "width": 16, "height": 16, "gid": 2})");
    EXPECT_EQ(value_to_string(c("TILED.LAYERS$", {S("lv")})), "[sky, ground, things]");
    EXPECT_EQ(value_to_string(c("TILED.PROPERTIES", {S("lv")})), R"({"name": "test"})");
    // Collision boxes: tile 10 at (32, 0) has one box (0, 0, 4, 4).
    const int64_t sprite = painted(4, 4, [](int, int) { return W; });
    const struct {
        int x, y;
        bool hit;
    } probes[] = {{36, 0, true}, {37, 5, false}, {8, -4, true}, {0, 40, false}};
    for (const auto& p : probes) {
        c("SPRITE.POS", {I(sprite), I(p.x), I(p.y)});
        EXPECT_EQ(c("TILED.COLLIDES", {I(sprite), S("lv"), S("ground")}).i, p.hit) << p.x << "," << p.y;
    }
    EXPECT_EQ(err("TILED.COLLIDES", {I(99), S("lv"), S("ground")}), "#99 TILED.COLLIDES: invalid sprite id 99");
    c("TILED.FREE", {S("lv")});
    c("TILED.FREE", {S("lv")});
    EXPECT_EQ(value_as_array(c("TILED.SIZE", {S("lv")}))->items[0].i, 0);
}

TEST_F(TiledKit, FilesThatAreNoMapLogAndFail) {
    write("tileset_only.tmx", "<tileset/>");
    EXPECT_FALSE(c("TILED.LOAD", {S("x"), S(file("tileset_only.tmx").c_str())}).i);
    EXPECT_FALSE(c("TILED.LOAD", {S("x"), S(file("absent.tmx").c_str())}).i);
    EXPECT_EQ(g_sdl_log, (std::vector<std::string>{"Error: No <map> element in TMX: " + file("tileset_only.tmx"),
                                                   "Error: Could not read TMX file: " + file("absent.tmx") +
                                                       " (No such file or directory)"}));
    c("GFX.CLOSE");
    EXPECT_EQ(err("TILED.LOAD", {S("x"), S("y")}), "#99 TILED.LOAD: no screen (call SCREEN first)");
    EXPECT_EQ(err("TILED.DRAW", {S("x")}), "#99 TILED.DRAW: no screen (call SCREEN first)");
    open(320, 200);
}

// A tileset image larger than the largest texture is refused like any image that
// cannot be loaded: the map loads without it.
TEST_F(TiledKit, OversizedTilesetImagesAreRefused) {
    write_bmp_header(file("huge.bmp"), 16384, 16384);
    write("huge.tmx", R"(<?xml version="1.0"?>
<map width="1" height="1" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="huge" tilewidth="16" tileheight="16" columns="1024"><image source="huge.bmp"/></tileset>
 <layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer>
</map>)");
    ASSERT_TRUE(c("TILED.LOAD", {S("lv"), S(file("huge.tmx").c_str())}).i);
    ASSERT_FALSE(g_sdl_log.empty());
    EXPECT_EQ(g_sdl_log[0], "Error loading tileset image: " + file("huge.bmp") +
                                " (image of 16384 x 16384 pixels holds more than 67108864 pixels)");
    c("TILED.FREE", {S("lv")});
}

// A PNG of w x h pixels, red left of the middle and green right of it, written whole
// (faster than painting a large one pixel by pixel).
std::string halves_png(const std::string& path, int w, int h) {
    SDL_Surface* s = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
    const SDL_Rect left{0, 0, w / 2, h}, right{w / 2, 0, w - w / 2, h};
    SDL_FillSurfaceRect(s, &left, SDL_MapSurfaceRGBA(s, 255, 0, 0, 255));
    SDL_FillSurfaceRect(s, &right, SDL_MapSurfaceRGBA(s, 0, 255, 0, 255));
    EXPECT_TRUE(IMG_SavePNG(s, path.c_str())) << SDL_GetError();
    SDL_DestroySurface(s);
    return path;
}

// A map naming one image file 61 times, from atlas tilesets, collection tiles and
// image layers and under several spellings, holds one texture of it (1 MiB), drawn by
// all and handed to SDL once (a second time would set SDL's error). Nothing stays
// behind a freed map, not the image of an image layer a later one of its name
// replaced, nor the images of a load that ends past the file bound.
TEST_F(TiledKit, MapsHoldOneTexturePerImageFile) {
    halves_png(file("big.png"), 512, 512);
    halves_png(file("old.png"), 512, 512);
    const char* sources[] = {"big.png", "./big.png", "sets/../big.png"};
    std::string map = R"(<map width="4" height="1" tilewidth="16" tileheight="16">
 <imagelayer name="back" offsety="100"><image source="old.png"/></imagelayer>
 <imagelayer name="back" offsety="100"><image source="big.png"/></imagelayer>
 <tileset firstgid="100000" name="coll" tilewidth="16" tileheight="16">)";
    for (int i = 0; i < 10; ++i) map += "<tile id='" + std::to_string(i) + "'><image source='big.png'/></tile>";
    map += "</tileset>";
    for (int i = 0; i < 40; ++i)
        map += "<tileset firstgid='" + std::to_string(i * 1024 + 1) +
               "' tilewidth='16' tileheight='16' columns='32'><image source='" + sources[i % 3] + "'/></tileset>";
    for (int i = 0; i < 10; ++i)
        map += "<imagelayer name='i" + std::to_string(i) + "' offsetx='400'><image source='" + sources[i % 3] +
               "'/></imagelayer>";
    write("big.tmx", map + R"(<layer name="ground" width="4" height="1"><data encoding="csv">
1,32,100001,39937</data></layer></map>)");
    const auto load_draw_free = [&] {
        const size_t held = heap_growth([&] { EXPECT_TRUE(c("TILED.LOAD", {S("lv"), S(file("big.tmx").c_str())}).i); });
        EXPECT_LT(held, size_t{4} << 20) << "bytes held by the map";  // about 60 MiB with a texture per naming
        c("CLS");
        c("TILED.DRAW", {S("lv"), I(0), I(0)});
        expect_pixels(read_frame(), {{8, 8, kRed}, {24, 8, kGreen},           // atlas tiles 0 and 31
                                     {36, 8, kRed}, {44, 8, kGreen},          // the collection tile
                                     {56, 8, kRed},                           // the last atlas tileset
                                     {100, 150, kRed}, {300, 150, kGreen}});  // the image layer
        SDL_ClearError();
        c("TILED.FREE", {S("lv")});
        EXPECT_STREQ(SDL_GetError(), "");
    };
    load_draw_free();  // the renderer's own buffers grow to their size here
    EXPECT_LT(heap_growth(load_draw_free), size_t{256} << 10) << "bytes";

    // A tileset file of 33 MiB named twice passes the bound after big.png is loaded.
    write("wide.tsx", "<tileset>" + std::string(size_t{33} << 20, ' ') + "</tileset>");
    write("over.tmx", R"(<map>
 <tileset firstgid="1" tilewidth="16" tileheight="16" columns="32"><image source="big.png"/></tileset>
 <tileset firstgid="2000" source="wide.tsx"/><tileset firstgid="3000" source="wide.tsx"/></map>)");
    bool loaded = true;
    EXPECT_LT(heap_growth([&] { loaded = c("TILED.LOAD", {S("x"), S(file("over.tmx").c_str())}).i; }),
              size_t{256} << 10)
        << "bytes";
    EXPECT_FALSE(loaded);
}

// A FIFO, an endless device or a directory is a file that cannot be opened, wherever a
// sprite sheet, a map, a tileset or an image names it; nothing waits or reads without end.
TEST_F(Kit, LoadersOpenOnlyRegularFiles) {
    SpecialFiles files;
    Deadline deadline;
    for (const SpecialPath& p : files.all()) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(err("SPRITE.LOAD", {S(p.path.c_str())}),
                  "#99 SPRITE.LOAD: Couldn't open " + p.path + ": not a regular file");
        g_sdl_log.clear();
        EXPECT_FALSE(c("TILED.LOAD", {S("x"), S(p.path.c_str())}).i);
        EXPECT_EQ(g_sdl_log, std::vector<std::string>{"Error: Could not read TMX file: " + p.path + " (not a regular file)"});
    }
    const std::string fifo = files.fifo(), zero = "/dev/zero", folder = files.folder();
    std::vector<std::string> expected;
    for (const std::string& set : {fifo, zero, folder}) {
        expected.push_back("Error: Could not read TSX file: " + set + " (not a regular file)");
        expected.push_back("Warning: Failed to load TSX: " + set);
    }
    expected.push_back("Error loading tileset image: " + fifo + " (Couldn't open " + fifo + ": not a regular file)");
    expected.push_back("Error loading layer image: " + folder + " (Couldn't open " + folder + ": not a regular file)");
    expected.push_back(kLoadedTwoCells);
    expected.push_back("Error loading tileset image: " + zero + " (Couldn't open " + zero + ": not a regular file)");
    EXPECT_EQ(map_without_images({fifo, zero, folder}, fifo, zero, folder), expected);
}

// A tileset's atlas, a collection tile and an image layer whose images fail to load
// (refused, missing, too large): each failure is reported with its reason, the atlas's
// and the layer's as the map loads, the tile's when it is first drawn; once however
// often it is drawn.
TEST_F(Kit, MapsReportTheImagesThatFail) {
    const std::string xcf = std::filesystem::canonical(ZVB_TEST_IMAGE_FILES "/level_past_end.xcf");
    const std::string missing = file("missing.png"), huge = file("huge.bmp");
    write_bmp_header(huge, 16384, 16384);
    EXPECT_EQ(map_without_images({}, xcf, missing, huge),
              (std::vector<std::string>{
                  "Error loading tileset image: " + xcf + " (XCF images are not supported)",
                  "Error loading layer image: " + huge + " (image of 16384 x 16384 pixels holds more than 67108864 pixels)",
                  kLoadedTwoCells,
                  "Error loading tileset image: " + missing + " (Couldn't open " + missing + ": No such file or directory)",
              }));
}

// An XCF file, a format that loads nowhere, as a tileset's atlas, a collection tile and
// an image layer: the map loads without them, as without any image that cannot load, and
// the file is reported once.
TEST_F(Kit, MapsLoadWithoutTheirXcfImages) {
    const std::string xcf = std::filesystem::canonical(ZVB_TEST_IMAGE_FILES "/level_past_end.xcf");
    EXPECT_EQ(map_without_images({}, xcf, xcf, xcf),
              (std::vector<std::string>{"Error loading tileset image: " + xcf + " (XCF images are not supported)",
                                        kLoadedTwoCells}));
}

TEST_F(TiledKit, MapSurvivesASecondScreen) {
    ASSERT_TRUE(c("TILED.LOAD", {S("lv"), S(file("map.tmx").c_str())}).i);
    c("TILED.DRAW", {S("lv"), I(0), I(0)});  // collection tile loaded on this renderer
    open(320, 200);                           // a new renderer: the old textures are gone
    c("TILED.DRAW", {S("lv"), I(0), I(0)});
    // Atlas tiles and the image layer draw nothing; the collection tile loads again.
    expect_pixels(read_frame(), {{8, 8, kBlack}, {104, 44, kBlack}, {36, 8, kRed}, {44, 8, kGreen}});
    SDL_ClearError();
    c("TILED.FREE", {S("lv")});  // hands SDL only the texture of this renderer
    EXPECT_STREQ(SDL_GetError(), "");
}

TEST_F(Kit, ParticlesDrawAndGiveTheColourBack) {
    c("DRAWCOLOR", {I(1), I(2), I(3)});
    c("PARTICLE.EMIT", {I(10), I(10), I(1), I(255), I(0), I(0), I(0), I(1), I(0), I(2)});
    c("CAM.SET", {I(50), I(50)});
    c("PARTICLE.DRAW", {I(0), I(0)});
    expect_pixels(read_frame(), {{9, 9, kRed}, {10, 10, kRed}, {8, 9, kBlack}, {11, 10, kBlack}});
    EXPECT_EQ(renderer_colour(), 0x010203FFu);
}

}  // namespace
}  // namespace zvb::test
