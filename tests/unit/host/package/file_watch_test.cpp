#include "host/package/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/package/vfs_fixture.h"

using velmora::FileWatch;

class FileWatchTest : public ScratchVfsTest {};

// The ways an editor saves a file each wake the scan once; what is not a saved Ruby file
// of a watched folder does not.
TEST_F(FileWatchTest, SavedRubyFilesOfWatchedFoldersOnly) {
    write_real("app/main.rb", "1");
    write_real("app/a/b.rb", "1");
    write_real("lib/other.rb", "1");
    write_real("app/second.rb", "1");
    FileWatch watch;
    ASSERT_TRUE(watch.usable());
    ASSERT_TRUE(watch.watch("app/main.rb"));
    ASSERT_TRUE(watch.watch("/app/main.rb")) << "a folder watched twice is still watched";
    ASSERT_TRUE(watch.watch("app/second.rb")) << "another file of a watched folder";
    EXPECT_FALSE(watch.watch("app/none.rb")) << "a missing file of a watched folder";
    EXPECT_FALSE(watch.changed()) << "nothing happened yet";

    write_real("app/main.rb", "2");  // written in place
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed()) << "each change is reported once";

    write_real("app/main.rb.tmp", "3");  // written aside, then renamed over it
    EXPECT_FALSE(watch.changed()) << "a temporary file is not a Ruby file";
    std::filesystem::rename(dir / "app/main.rb.tmp", dir / "app/main.rb");
    EXPECT_TRUE(watch.changed());

    write_real("app/notes.txt", "x");
    write_real("app/a/b.rb", "2");    // a sub-folder nobody asked for
    write_real("lib/other.rb", "2");  // another folder
    EXPECT_FALSE(watch.changed());

    ASSERT_TRUE(watch.watch("app/a/b.rb"));
    write_real("app/a/b.rb", "3");
    EXPECT_TRUE(watch.changed());
}

TEST_F(FileWatchTest, WhatCannotBeWatchedSaysSo) {
    FileWatch watch;
    EXPECT_FALSE(watch.watch("app/missing.rb"));
    EXPECT_FALSE(watch.watch(nullptr));
    EXPECT_FALSE(watch.changed());
}

// Far more changes than one read of the queue holds are still one "look now".
TEST_F(FileWatchTest, ManyChangesAtOnce) {
    write_real("app/main.rb", "1");
    FileWatch watch;
    ASSERT_TRUE(watch.watch("app/main.rb"));
    for (int i = 0; i < 500; ++i) write_real("app/file_" + std::to_string(i) + ".rb", "x");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}

// A watched folder removed (or renamed away) while the game runs: no failure, nothing
// reported; a folder made again in its place is left to the once-a-second scan.
TEST_F(FileWatchTest, AWatchedFolderRemovedWhileWatched) {
    write_real("app/main.rb", "1");
    FileWatch watch;
    ASSERT_TRUE(watch.watch("app/main.rb"));
    std::filesystem::remove_all(dir / "app");
    EXPECT_FALSE(watch.changed());
    EXPECT_FALSE(watch.watch("app/main.rb")) << "no such file any more";
    write_real("app/main.rb", "2");
    EXPECT_FALSE(watch.changed());
}
