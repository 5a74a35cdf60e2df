#pragma once
// A scratch folder mounted as both the search path and the write directory of the
// virtual file system, removed again after each test.
#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <string>

class ScratchVfsTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-vfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ASSERT_NE(PHYSFS_init(nullptr), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        ASSERT_NE(PHYSFS_setWriteDir(dir.c_str()), 0);
        ASSERT_NE(PHYSFS_mount(dir.c_str(), nullptr, 1), 0);
    }

    void TearDown() override {
        PHYSFS_deinit();
        std::filesystem::remove_all(dir);
    }

    void write_real(const std::string &rel, const std::string &bytes) {
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << bytes;
    }

    std::string read_real(const std::filesystem::path &p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};
