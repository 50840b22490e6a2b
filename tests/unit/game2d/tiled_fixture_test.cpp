// The Tiled maps of tests/programs/game2d/tiled_maps, saved in Tiled's own shapes by
// make_maps.py, drawn and read back pixel by pixel against the pictures that script drew
// from the same maps by the format's rules (every flag set, margin and spacing, tiles
// larger than their cells in atlas and collection tilesets and at the grid's size, tile
// objects flipped, turned, enlarged, hidden and overlapping), and tested for collisions
// against the script's answers for its probe boxes (slopes, ledges, rings and turned
// bars under every flag set). The suite runs on the renderer SDL picks and again on the
// software renderer.
#include <SDL3_image/SDL_image.h>

#include <fstream>
#include <map>
#include <sstream>

#include "unit/engine/test_values.h"
#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

const std::string kMaps = ZVB_TEST_TILED_MAPS;

// The lines of expected.txt that begin with the word, split at blanks.
std::vector<std::vector<std::string>> expectations(const std::string& word) {
    std::ifstream in(kMaps + "/expected.txt");
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (!w.empty() && w[0] == word) out.push_back(w);
    }
    return out;
}

struct TiledFixture : Screen {
    void load(const std::string& map) { ASSERT_TRUE(c("TILED.LOAD", {S("m"), S((kMaps + "/" + map).c_str())}).i) << map; }
};

TEST_F(TiledFixture, MapsDrawThePicturesTheyDescribe) {
    const auto draws = expectations("draw");
    ASSERT_EQ(draws.size(), 6u);
    for (const auto& d : draws) {
        SCOPED_TRACE(d[1] + " at " + d[2] + ", " + d[3]);
        const int vx = std::stoi(d[2]), vy = std::stoi(d[3]), top = std::stoi(d[5]);
        const Frame want = frame_of(IMG_Load((kMaps + "/" + d[4]).c_str()));
        ASSERT_GT(want.w, 0) << d[4];
        c("CLS");
        load(d[1]);
        c("TILED.DRAW", {S("m"), I(vx), I(vy)});
        const Frame got = read_frame();
        int wrong = 0;
        for (int y = 0; y < got.h; ++y)
            for (int x = 0; x < got.w; ++x) {
                const int px = x + vx, py = y + vy - top;  // the picture's pixel here
                const bool inside = px >= 0 && py >= 0 && px < want.w && py < want.h;
                const uint32_t expected = inside ? want.at(px, py) : kBlack;
                if (got.at(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") is " << std::hex << got.at(x, y)
                                  << ", the map shows " << expected;
            }
        EXPECT_EQ(wrong, 0) << "pixels differ";
        c("TILED.FREE", {S("m")});
    }
}

TEST_F(TiledFixture, CollisionsGiveTheAnswersTheShapesDescribe) {
    const auto probes = expectations("collide");
    ASSERT_GT(probes.size(), 500u);
    const int64_t sprite = c("SPRITE.CREATE", {I(1), I(1)}).i;
    std::string loaded;
    int wrong = 0;
    for (const auto& p : probes) {
        if (p[1] != loaded) load(loaded = p[1]);
        c("SPRITE.POS", {I(sprite), F(std::stod(p[3])), F(std::stod(p[4]))});
        c("SPRITE.SCALE", {I(sprite), F(std::stod(p[5])), F(std::stod(p[6]))});
        const bool hit = c("TILED.COLLIDES", {I(sprite), S("m"), S(p[2].c_str())}).i != 0;
        if (hit != (p[7] == "1") && ++wrong <= 10)
            ADD_FAILURE() << "box (" << p[3] << ", " << p[4] << ", " << p[5] << ", " << p[6] << ") of " << p[1] << " "
                          << (hit ? "collides" : "does not collide");
    }
    EXPECT_EQ(wrong, 0) << "of " << probes.size() << " probes answer wrong";
}

}  // namespace
}  // namespace zvb::test
