/*
 * Checks SDL_RWops streams backed by the virtual file system against a scratch folder. Reading
 * covers sizing, reading whole objects, seeking from each origin and rejecting a position before
 * the start. Writing and appending go to the write directory and are checked against the real
 * file. A missing file yields null and sets the SDL error.
 */
#include "host/package/physfs_rwops.h"

#include <gtest/gtest.h>

#include "host/package/vfs_fixture.h"

namespace {

using PhysfsRWopsTest = ScratchVfsTest;

TEST_F(PhysfsRWopsTest, ReadsSeeksAndSizesLikeAFile) {
    write_real("data/ten.bin", "0123456789");
    SDL_RWops *rw = PHYSFSRWOPS_openRead("data/ten.bin");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 10);

    char buf[8] = {};
    EXPECT_EQ(SDL_RWread(rw, buf, 3, 1), 1u);
    EXPECT_EQ(std::string(buf, 3), "012");
    // Three bytes read leave the position at 3; moving 2 on gives 5.
    EXPECT_EQ(SDL_RWseek(rw, 2, RW_SEEK_CUR), 5);
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "56");
    // Ten bytes minus 3 gives position 7, leaving 3 bytes, enough for only one 2-byte object.
    EXPECT_EQ(SDL_RWseek(rw, -3, RW_SEEK_END), 7);
    // Asking for more objects than remain returns only the whole objects read.
    EXPECT_EQ(SDL_RWread(rw, buf, 2, 4), 1u);
    EXPECT_EQ(SDL_RWseek(rw, 1, RW_SEEK_SET), 1);
    EXPECT_EQ(SDL_RWtell(rw), 1);
    EXPECT_EQ(SDL_RWseek(rw, -5, RW_SEEK_SET), -1) << "before the start";
    EXPECT_EQ(SDL_RWclose(rw), 0);
}

TEST_F(PhysfsRWopsTest, WritesAndAppendsInTheWriteDirectory) {
    SDL_RWops *rw = PHYSFSRWOPS_openWrite("out.txt");
    ASSERT_NE(rw, nullptr);
    // Two objects of 2 bytes each write "abcd"; the append then adds "ef".
    EXPECT_EQ(SDL_RWwrite(rw, "abcd", 2, 2), 2u);
    EXPECT_EQ(SDL_RWclose(rw), 0);
    rw = PHYSFSRWOPS_openAppend("out.txt");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWwrite(rw, "ef", 1, 2), 2u);
    EXPECT_EQ(SDL_RWclose(rw), 0);
    EXPECT_EQ(read_real(dir / "out.txt"), "abcdef");
}

TEST_F(PhysfsRWopsTest, MissingFileSetsThePlatformError) {
    SDL_ClearError();
    EXPECT_EQ(PHYSFSRWOPS_openRead("nowhere.txt"), nullptr);
    EXPECT_NE(std::string(SDL_GetError()), "");
    // Wrapping a null handle gives no stream.
    EXPECT_EQ(PHYSFSRWOPS_makeRWops(nullptr), nullptr);
}

}  // namespace
