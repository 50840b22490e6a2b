// GUI.IMAGE draws a texture found through its sprite seam; a texture freed while the
// open frame still draws it lives until that frame has rendered.
#include "unit/graphics/graphics_test_support.h"
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

SDL_Texture* image_texture(int64_t id) {
    ImageEntry* e = image_table_find(static_cast<int32_t>(id));
    return e ? e->texture : nullptr;
}

// Images by their image id in place of the sprites the media set-up finds, which come
// back afterwards.
struct GuiImage : GuiScreen {
    GuiSpriteTextureFn sprites = nullptr;
    void SetUp() override {
        GuiScreen::SetUp();
        sprites = gui_set_sprite_texture_source(image_texture);
    }
    void TearDown() override {
        gui_set_sprite_texture_source(sprites);
        GuiScreen::TearDown();
    }
};

TEST_F(GuiImage, AFreedTextureIsDrawnByItsFrameAndThenGone) {
    // A green image, captured from the program's own frame.
    SDL_Renderer* r = graphics_state().renderer;
    SDL_SetRenderDrawColor(r, 0, 255, 0, 255);
    SDL_RenderClear(r);
    const Value id = c("GFX.CAPTURE");
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);

    c("GUI.BEGIN", {S("Pictures"), I(300), I(200), I(200), I(150)});
    EXPECT_FALSE(truth("GUI.IMAGE", {I(999)}));
    EXPECT_TRUE(truth("GUI.IMAGE", {id, I(40), I(30)}));
    const Value rect_value = c("GUI.ITEM_RECT");
    const auto& rect = value_as_array(rect_value)->items;
    c("GUI.END");
    c("GFX.FREEIMAGE", {id});  // ImGui still holds it for this frame
    gui_render(graphics_state().renderer);
    const Frame f = read_frame();
    gui_new_frame();
    EXPECT_EQ(f.at(static_cast<int>(value_to_double(rect[0])) + 20, static_cast<int>(value_to_double(rect[1])) + 15),
              kGreen);

    c("GUI.BEGIN", {S("Pictures")});
    EXPECT_FALSE(truth("GUI.IMAGE", {id}));
    c("GUI.END");
    flip();
}

// Registered as a host registers it, GUI.IMAGE draws a game-kit sprite by its id.
TEST_F(GuiScreen, ImageDrawsASpriteByItsId) {
    const Value sprite = c("SPRITE.CREATE", {I(8), I(8)});
    std::vector<Value> rgba;
    for (int i = 0; i < 8 * 8; ++i)
        for (int64_t channel : {0, 255, 0, 255}) rgba.push_back(I(channel));
    c("SPRITE.SETBUFFER", {sprite, value_new_array(std::move(rgba))});

    c("GUI.BEGIN", {S("Sprites"), I(300), I(200), I(200), I(150)});
    EXPECT_TRUE(truth("GUI.IMAGE", {sprite, I(40), I(30)}));
    const Value rect_value = c("GUI.ITEM_RECT");
    const auto& rect = value_as_array(rect_value)->items;
    c("GUI.END");
    gui_render(graphics_state().renderer);
    const Frame f = read_frame();
    gui_new_frame();
    EXPECT_EQ(f.at(static_cast<int>(value_to_double(rect[0])) + 20, static_cast<int>(value_to_double(rect[1])) + 15),
              kGreen);
}

}  // namespace
}  // namespace zvb::test
