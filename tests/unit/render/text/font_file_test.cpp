#include "render/text/font_file.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_test_support.h"

using velmora::font_file_read;
using velmora::FontBytes;
using velmora::test::MountedTempDir;

namespace {

std::vector<unsigned char> bytes_of(const std::string &text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

class FontFile : public ::testing::Test {
  protected:
    void TearDown() override { font_file_quit(); }
};

// One copy while anything holds it; a file saved anew (another size) is read anew.
TEST_F(FontFile, AnUnchangedFileIsSharedAndAChangedOneReadAgain) {
    MountedTempDir dir;
    dir.write("a.ttf", bytes_of("first"));
    FontBytes first = font_file_read("a.ttf");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, bytes_of("first"));
    EXPECT_EQ(font_file_read("a.ttf"), first);

    dir.write("a.ttf", bytes_of("second, longer"));
    FontBytes second = font_file_read("a.ttf");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, bytes_of("second, longer"));
    EXPECT_EQ(*first, bytes_of("first")) << "a holder keeps what it read";

    // Once nothing holds a copy, the next read is a fresh one.
    first.reset();
    second.reset();
    dir.write("a.ttf", bytes_of("third"));
    FontBytes third = font_file_read("a.ttf");
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, bytes_of("third"));
}

// The same name in another folder mounted later is another file.
TEST_F(FontFile, TheSameNameInAnotherFolderIsAnotherFile) {
    FontBytes held;
    {
        MountedTempDir one;
        one.write("font.ttf", bytes_of("folder one"));
        held = font_file_read("font.ttf");
        ASSERT_TRUE(held);
    }
    MountedTempDir two;
    two.write("font.ttf", bytes_of("folder two"));
    FontBytes other = font_file_read("font.ttf");
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, bytes_of("folder two"));
}

TEST_F(FontFile, MissingFilesAreReportedAndPreloadsKeptUntilQuit) {
    MountedTempDir dir;
    EXPECT_FALSE(font_file_read("nothere.ttf"));
    EXPECT_EQ(std::string(SDL_GetError()).rfind("Couldn't load 'nothere.ttf': ", 0), 0u)
        << SDL_GetError();
    EXPECT_FALSE(font_file_read(nullptr));
    font_file_preload("nothere.ttf");  // nothing kept, nothing thrown

    dir.write("kept.ttf", bytes_of("kept"));
    font_file_preload("kept.ttf");
    const unsigned char *preloaded = font_file_read("kept.ttf")->data();
    // Nothing but the preload holds it, and the next reader still gets that copy.
    EXPECT_EQ(font_file_read("kept.ttf")->data(), preloaded);
    font_file_quit();
    dir.write("kept.ttf", bytes_of("kept, then saved again"));
    EXPECT_EQ(*font_file_read("kept.ttf"), bytes_of("kept, then saved again"));
}

}  // namespace
