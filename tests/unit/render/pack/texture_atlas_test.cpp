/*
 * Checks the texture atlas map that texture_atlas_map_set fills with one path and scale per level
 * for a base path. A Ruby string of that base path reports found, with every level's path and
 * scale. A symbol with the same text, nil, or an unregistered path reports not found. The map is
 * set without any interpreter, so the test clears it itself.
 */
#include "render/pack/texture_atlas.h"

#include <gtest/gtest.h>
#include <mruby.h>

#include "render/pack/pack_primitives.h"

namespace {

TEST(TextureAtlasMapTest, OnlyStringPathsAreFound) {
    const char *paths[TEXTURE_ATLAS_LEVELS] = {"s/a.png",     "s/a@125.png", "s/a@150.png",
                                               "s/a@200.png", "s/a@250.png", "s/a@300.png",
                                               "s/a@400.png"};
    // Percent scales matching each path's @ suffix, with 100 for the plain path.
    const int32_t scales[TEXTURE_ATLAS_LEVELS] = {100, 125, 150, 200, 250, 300, 400};
    mrb_state *mrb = mrb_open();
    ASSERT_NE(mrb, nullptr);
    texture_atlas_value out{};
    get_texture_atlas_value(&out, nullptr, mrb_str_new_cstr(mrb, "s/a.png"));
    EXPECT_EQ(out.found, 0) << "nothing before the map is filled";

    ASSERT_TRUE(texture_atlas_map_set("s/a.png", paths, scales));
    get_texture_atlas_value(&out, nullptr, mrb_str_new_cstr(mrb, "s/a.png"));
    ASSERT_EQ(out.found, 1);
    for (int i = 0; i < TEXTURE_ATLAS_LEVELS; ++i) {
        EXPECT_STREQ(out.variants[i].path, paths[i]);
        EXPECT_EQ(out.variants[i].scale, scales[i]);
    }
    // A symbol with the same text is not a string, so it is not found.
    get_texture_atlas_value(&out, nullptr, mrb_symbol_value(mrb_intern_cstr(mrb, "s/a.png")));
    EXPECT_EQ(out.found, 0);
    get_texture_atlas_value(&out, nullptr, mrb_nil_value());
    EXPECT_EQ(out.found, 0);
    get_texture_atlas_value(&out, nullptr, mrb_str_new_cstr(mrb, "s/b.png"));
    EXPECT_EQ(out.found, 0);
    // Empties the map so later tests again start with nothing found.
    texture_atlas_map_clear();
    mrb_close(mrb);
}

}  // namespace
