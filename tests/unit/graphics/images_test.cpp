// Images: PNG round trips through screenshots and GFX.SAVE_IMAGE, drawing whole, by
// region, turned and mirrored, ids, and keying out a border-connected background.
#include <SDL3_image/SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "unit/graphics/graphics_test_support.h"
#include "unit/platform/special_files.h"

namespace zvb::test {
namespace {

struct Images : Screen {
    std::string dir;
    void SetUp() override {
        Screen::SetUp();
        char tmpl[] = "/tmp/zvb_images_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        Screen::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // A 20 x 20 image of four 10 x 10 quarters: red, green / blue, white.
    int64_t quarters() {
        c("RECT", {I(0), I(0), I(10), I(10), I(255), I(0), I(0), I(1)});
        c("RECT", {I(10), I(0), I(10), I(10), I(0), I(255), I(0), I(1)});
        c("RECT", {I(0), I(10), I(10), I(10), I(0), I(0), I(255), I(1)});
        c("RECT", {I(10), I(10), I(10), I(10), I(255), I(255), I(255), I(1)});
        const std::string path = file("quarters.png");
        c("GFX.SAVE_SCREENSHOT", {S(path.c_str()), I(0), I(0), I(20), I(20)});
        c("CLS");
        return c("GFX.LOADIMAGE", {S(path.c_str())}).i;
    }
    // The pixels of an image, through GFX.SAVE_IMAGE and back.
    Frame saved(int64_t id) {
        const std::string path = file("saved.png");
        c("GFX.SAVE_IMAGE", {I(id), S(path.c_str())});
        return frame_of(IMG_Load(path.c_str()));
    }
};

TEST_F(Images, DrawWholeByRegionTurnedAndMirrored) {
    const int64_t id = quarters();
    c("GFX.DRAWIMAGE", {I(id), I(100), I(50)});
    c("GFX.DRAWIMAGE", {I(id), I(0), I(100), I(40)});  // four arguments: only the width changes
    c("GFX.DRAWIMAGE_REGION", {I(id), I(10), I(0), I(10), I(10), I(200), I(50)});
    c("GFX.DRAWIMAGE_REGION", {I(id), I(0), I(10), I(10), I(10), I(230), I(50), I(20), I(20)});
    c("GFX.DRAWIMAGE_EX", {I(id), I(100), I(100), I(20), I(20), I(0), I(1)});
    c("GFX.DRAWIMAGE_EX", {I(id), I(200), I(100), I(20), I(20), I(90)});
    expect_pixels(read_frame(), {
                                    {105, 55, kRed},    {115, 55, kGreen},  {105, 65, kBlue},   {115, 65, kWhite},
                                    {5, 105, kRed},     {25, 105, kGreen},  {39, 119, kWhite},  {5, 121, kBlack},
                                    {205, 55, kGreen},  {211, 55, kBlack},  {249, 69, kBlue},   {105, 105, kGreen},
                                    {115, 105, kRed},   {105, 115, kWhite}, {205, 105, kBlue},  {215, 105, kRed},
                                    {215, 115, kGreen}, {205, 115, kWhite},
                                });
}

TEST_F(Images, SavedFilesArePngAndIdsAreNeverReused) {
    const int64_t id = quarters();
    const std::string path = file("picture.jpg");
    c("GFX.SAVE_IMAGE", {I(id), S(path.c_str())});
    char magic[8] = {};
    std::ifstream(path, std::ios::binary).read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_EQ(renderer_colour(), 0x00000000u);  // left transparent black
    const Frame f = frame_of(IMG_Load(path.c_str()));
    ASSERT_EQ(f.w, 20);
    expect_pixels(f, {{0, 0, kRed}, {19, 0, kGreen}, {0, 19, kBlue}, {19, 19, kWhite}});

    c("GFX.FREEIMAGE", {I(id)});
    c("GFX.FREEIMAGE", {I(id)});
    c("GFX.FREEIMAGE", {S("x")});
    EXPECT_EQ(err("GFX.DRAWIMAGE", {I(id), I(0)}), "#99 GFX.DRAWIMAGE: invalid image id");
    const int64_t next = c("GFX.LOADIMAGE", {S(path.c_str())}).i;
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("none.png").c_str())}).rfind("#99 IMG_Load failed: ", 0), 0u);
    c("GFX.CLOSE");
    c("GFX.FREEIMAGE", {I(next)});  // no screen needed
    open(320, 200);
    EXPECT_EQ(c("GFX.LOADIMAGE", {S(path.c_str())}).i, next + 1);
    c("DRAWCOLOR", {I(0), I(0), I(255)});
    c("GFX.DRAW_CAPTURE", {I(999)});  // unknown: nothing
    c("GFX.DRAW_CAPTURE", {I(next + 1)});
    expect_pixels(read_frame(), {{10, 10, kRed}, {310, 190, kWhite}});
}

// The fixture: white with a left band of near-magenta (250, 0, 250) that touches the
// border and a block of the same colour enclosed by white.
TEST_F(Images, ColourToAlphaClearsOnlyBorderConnectedMatches) {
    struct Case {
        std::vector<Value> args;  // after the id
        uint8_t band, enclosed, white;
    };
    const std::vector<Case> cases = {
        {{}, 0, 255, 255},                              // the top-left colour, tolerance 40
        {{I(0)}, 0, 255, 255},                          // exact top-left colour
        {{I(255), I(0), I(255)}, 0, 255, 255},          // magenta within 40
        {{I(255), I(0), I(255), I(0)}, 255, 255, 255},  // exact magenta: none
        {{I(255), I(255), I(255)}, 255, 255, 0},        // the white background
        {{I(255), I(0), I(255), I(-1)}, 255, 255, 255}, // a negative tolerance matches nothing
        {{I(7), I(8)}, 0, 255, 255},                    // three arguments: the defaults
    };
    for (const Case& k : cases) {
        c("CLS", {I(255), I(255), I(255)});
        c("RECT", {I(0), I(0), I(4), I(20), I(250), I(0), I(250), I(1)});
        c("RECT", {I(10), I(8), I(4), I(4), I(250), I(0), I(250), I(1)});
        c("GFX.SAVE_SCREENSHOT", {S(file("fixture.png").c_str()), I(0), I(0), I(20), I(20)});
        const int64_t id = c("GFX.LOADIMAGE", {S(file("fixture.png").c_str())}).i;
        std::vector<Value> args{I(id)};
        for (const Value& v : k.args) args.push_back(v);
        c("GFX.COLOR_TO_ALPHA", args);
        const Frame f = saved(id);
        EXPECT_EQ(f.alpha_at(1, 10), k.band) << k.args.size();
        EXPECT_EQ(f.alpha_at(11, 9), k.enclosed) << k.args.size();
        EXPECT_EQ(f.alpha_at(18, 18), k.white) << k.args.size();
    }
    EXPECT_EQ(err("GFX.COLOR_TO_ALPHA", {I(12345)}), "#99 GFX.COLOR_TO_ALPHA: invalid image id");
}

// A FIFO, an endless device or a directory is an image file that cannot be opened.
TEST_F(Images, LoadOpensOnlyRegularFiles) {
    SpecialFiles files;
    Deadline deadline;
    for (const SpecialPath& p : files.all())
        EXPECT_EQ(err("GFX.LOADIMAGE", {S(p.path.c_str())}),
                  "#99 IMG_Load failed: Couldn't open " + p.path + ": not a regular file")
            << p.what;
}

}  // namespace
}  // namespace zvb::test
