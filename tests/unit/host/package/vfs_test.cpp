/*
 * Checks that game and developer titles become single folder names and that the preference
 * directory built from them stays inside the user data folder. The name is built by replacing each
 * '/' and '\\' with '_', and a name of only dots becomes underscores, while other dots stay. The
 * preference test points XDG_DATA_HOME at a scratch folder and restores it afterwards.
 */
#include "host/package/vfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(VfsFolderName, TitlesBecomeOneFolderNameEach) {
    const struct {
        const char *title;
        const char *name;
    } cases[] = {
        {"Velmora LLC", "Velmora LLC"},
        {"My Game: Part 2...", "My Game: Part 2..."},
        {".hidden", ".hidden"},
        {"../../escape", ".._.._escape"},
        {"a/b\\c", "a_b_c"},
        {"/", "_"},
        {".", "_"},
        {"..", "__"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases) {
        // A null title is printed as "(null)" so the failing case can still be named.
        EXPECT_EQ(velmora::vfs_folder_name(c.title), c.name) << (c.title ? c.title : "(null)");
    }
}

TEST(VfsPreferenceDir, StaysInsideTheUserDataFolderWhateverTheTitles) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "velmora-pref-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path data = fs::path(tmpl) / "data";
    const char *saved = std::getenv("XDG_DATA_HOME");
    const std::string saved_value = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    // "../../../evil" becomes ".._.._.._evil" and ".." becomes "__", so the path nests under data
    // and ends with '/'.
    const std::string pref = velmora::vfs_preference_dir("../../../evil", "..");
    EXPECT_EQ(pref, (data / ".._.._.._evil" / "__").string() + "/");
    EXPECT_TRUE(fs::is_directory(pref));
    EXPECT_FALSE(fs::exists(fs::path(tmpl).parent_path() / "evil"));

    // Puts XDG_DATA_HOME back as it was, removing it if it was unset, so later tests see the real
    // environment.
    if (saved) {
        setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(tmpl);
}

}  // namespace
