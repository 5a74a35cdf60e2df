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

// Saves `text` as `name` in `dir` and reads it back, expecting exactly those bytes.
FontBytes save_and_read(MountedTempDir &dir, const char *name, const std::string &text) {
    dir.write(name, bytes_of(text));
    FontBytes read = font_file_read(name);
    if (!read) {
        ADD_FAILURE() << name << " was not read: " << SDL_GetError();
    } else {
        EXPECT_EQ(*read, bytes_of(text)) << name;
    }
    return read;
}

class FontFile : public ::testing::Test {
  protected:
    void TearDown() override { font_file_quit(); }
};

// One copy while anything holds it; a file saved anew (another size) is read anew.
TEST_F(FontFile, AnUnchangedFileIsSharedAndAChangedOneReadAgain) {
    MountedTempDir dir;
    FontBytes first = save_and_read(dir, "a.ttf", "first");
    ASSERT_TRUE(first);
    EXPECT_EQ(font_file_read("a.ttf"), first);

    FontBytes second = save_and_read(dir, "a.ttf", "second, longer");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(*first, bytes_of("first")) << "a holder keeps what it read";

    // Once nothing holds a copy, the next read is a fresh one, even of the same size.
    first.reset();
    second.reset();
    save_and_read(dir, "a.ttf", "second, LONGER");
}

// The same name in another folder mounted later is another file.
TEST_F(FontFile, TheSameNameInAnotherFolderIsAnotherFile) {
    FontBytes held;
    {
        MountedTempDir one;
        held = save_and_read(one, "font.ttf", "folder one");
        ASSERT_TRUE(held);
    }
    MountedTempDir two;
    save_and_read(two, "font.ttf", "folder two");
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
