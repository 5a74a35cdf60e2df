/*
 * Tests the file helpers: loading, storing, appending and deleting through the virtual file
 * system, splitting text into lines and key/value pairs, allocating formatted strings, and the
 * *_write_override writers that work under a given root folder. Most tests use the ScratchVfsTest
 * fixture, whose dir is the real folder behind the write directory. Results are checked on disk
 * with read_real and std::filesystem rather than read back through the code under test. The
 * override and delete tests build real symbolic links with LinkedGame, and some read the log's
 * entries to check which paths were refused and the message that says why.
 */
#include "host/core/fileutil.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/log.h"
#include "host/package/vfs_fixture.h"

namespace {

using FileUtilTest = ScratchVfsTest;

// Releases the buffer with SDL_free at scope end, so the buffers from loadfile and sprintf_alloc
// are freed even when an ASSERT returns early.
struct SdlString {
    char *p;
    ~SdlString() { SDL_free(p); }
};

TEST_F(FileUtilTest, LoadfileReturnsContentWithTrailingNulAndLength) {
    write_real("empty.txt", "");
    write_real("bin.dat", std::string("a\0b\n", 4));

    // len starts at 99 so the checks show loadfile writes 0 itself for an empty file.
    size_t len = 99;
    SdlString empty{static_cast<char *>(loadfile("empty.txt", &len))};
    ASSERT_NE(empty.p, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(empty.p[0], '\0');

    SdlString bin{static_cast<char *>(loadfile("bin.dat", &len))};
    ASSERT_NE(bin.p, nullptr);
    ASSERT_EQ(len, 4u);
    // Five bytes are compared: the four of the file, including the NUL at index 1, plus the
    // terminating NUL loadfile adds after the data, which len does not count.
    EXPECT_EQ(std::memcmp(bin.p, "a\0b\n\0", 5), 0);

    // Reset to 99 again so the missing-file case is seen to write 0 as well as return null.
    len = 99;
    EXPECT_EQ(loadfile("missing.txt", &len), nullptr);
    EXPECT_EQ(len, 0u);
    // A null length pointer is accepted and the buffer is still returned.
    SdlString no_len{static_cast<char *>(loadfile("bin.dat", nullptr))};
    EXPECT_NE(no_len.p, nullptr);
}

TEST_F(FileUtilTest, StorefileCreatesMissingParentsAndReplacesContent) {
    // The folders one/two do not exist yet and are created; storefile returns 1 on success and 0
    // on failure.
    ASSERT_EQ(storefile("one/two/file.txt", "first version", 13), 1);
    EXPECT_EQ(read_real(dir / "one/two/file.txt"), "first version");
    // The shorter second write leaves exactly "2nd", so no tail of the older 13-byte content
    // survives.
    ASSERT_EQ(storefile("one/two/file.txt", "2nd", 3), 1);
    EXPECT_EQ(read_real(dir / "one/two/file.txt"), "2nd");
    // A zero-length store still creates an empty file.
    ASSERT_EQ(storefile("top.txt", "", 0), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "top.txt"));
    EXPECT_EQ(std::filesystem::file_size(dir / "top.txt"), 0u);

    // PhysicsFS refuses to write outside the write directory on its own.
    EXPECT_EQ(storefile("../escaped.txt", "x", 1), 0);
    // dir.parent_path() is where "../escaped.txt" would land if the path were resolved against the
    // real folder.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escaped.txt"));
}

TEST_F(FileUtilTest, AppendfileCreatesThenAppends) {
    // The first append creates logs/a and the file; the second adds after the existing bytes.
    ASSERT_EQ(appendfile("logs/a/b.log", "one\n", 4), 1);
    ASSERT_EQ(appendfile("logs/a/b.log", "two\n", 4), 1);
    EXPECT_EQ(read_real(dir / "logs/a/b.log"), "one\ntwo\n");
}

TEST_F(FileUtilTest, ExistenceAndModificationTime) {
    write_real("sub/here.txt", "x");
    // path_exists reports folders as well as files.
    EXPECT_EQ(path_exists("sub/here.txt"), 1);
    EXPECT_EQ(path_exists("sub"), 1);
    EXPECT_EQ(path_exists("sub/gone.txt"), 0);
    EXPECT_GT(lastmodtime("sub/here.txt"), 0);
    // lastmodtime gives a positive time for an existing file and -1 for a missing one.
    EXPECT_EQ(lastmodtime("sub/gone.txt"), -1);
}

TEST_F(FileUtilTest, SplitTextfileHandlesEveryLineEnding) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> lines;
    };
    // Each of \n, \r\n and a lone \r ends a line, and the text after the last break is one more
    // line even when empty: "a\n" gives 2 lines and "" gives 1. In "x\r\r\ny" the first \r ends
    // "x" and the \r\n then ends an empty line, giving 3.
    const std::vector<Case> cases = {
        {"mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"trailing", "a\n", {"a", ""}},
        {"empty", "", {""}},
        {"blank lines", "\n\r\n\r", {"", "", "", ""}},
        {"cr then lf pair", "x\r\r\ny", {"x", "", "y"}},
    };
    for (const Case &c : cases) {
        // The same file is rewritten for each case.
        write_real("lines.txt", c.text);
        unsigned int count = 0;
        char **lines = split_textfile_into_lines("lines.txt", &count);
        ASSERT_NE(lines, nullptr) << c.name;
        ASSERT_EQ(count, c.lines.size()) << c.name;
        for (unsigned int i = 0; i < count; ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.name;
        // The array also ends with a null entry at index count.
        EXPECT_EQ(lines[count], nullptr) << c.name;
        free_split_textfile(lines);
    }
}

TEST_F(FileUtilTest, SplitTextfileGrowsWithoutLimitAndReportsMissingFiles) {
    std::string text;
    // Every line ends with "\n", so 1000 lines give 1001 entries, the last one empty.
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + "\n";
    write_real("many.txt", text);
    unsigned int count = 0;
    char **lines = split_textfile_into_lines("many.txt", &count);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(count, 1001u);
    EXPECT_STREQ(lines[0], "0");
    EXPECT_STREQ(lines[999], "999");
    free_split_textfile(lines);

    // count starts at 7 to show that a missing file resets it to 0 while null is returned.
    count = 7;
    EXPECT_EQ(split_textfile_into_lines("missing.txt", &count), nullptr);
    EXPECT_EQ(count, 0u);
    // free_split_textfile accepts null.
    free_split_textfile(nullptr);
}

TEST(FileUtilKeyValue, SplitsLinesByTheCvarFileRules) {
    struct Case {
        const char *line;
        int result;
        const char *key;  // null: no key expected
        const char *value;
    };
    // Spaces, tabs, \r, \v and \f around key and value are trimmed. Only the first '=' splits, so
    // later ones stay in the value, and a '#' after the value is kept as text. A blank line, or
    // one whose first visible character is '#' or ';', returns 1 with no key. A line with no '='
    // or with an empty key returns 0.
    const Case cases[] = {
        {"name=value", 1, "name", "value"},
        {"  \t name \t =  spaced value \r", 1, "name", "spaced value"},
        {"key=", 1, "key", ""},
        {"key =  ", 1, "key", ""},
        {"url=http://x/?a=b", 1, "url", "http://x/?a=b"},
        {"color = red # not a comment", 1, "color", "red # not a comment"},
        {"", 1, nullptr, nullptr},
        {" \t\v\f ", 1, nullptr, nullptr},
        {"# comment = ignored", 1, nullptr, nullptr},
        {"   ; comment", 1, nullptr, nullptr},
        {"no equals sign", 0, nullptr, nullptr},
        {"=value", 0, nullptr, nullptr},
        {"   = value", 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The function takes a writable buffer, so each case works on its own copy.
        std::string copy = c.line;
        // Both outputs start as the non-null value 1, so the null checks show the function sets
        // them to null itself.
        char *key = reinterpret_cast<char *>(1);
        char *value = reinterpret_cast<char *>(1);
        EXPECT_EQ(split_key_value_string(copy.data(), &key, &value), c.result) << c.line;
        if (c.key) {
            ASSERT_NE(key, nullptr) << c.line;
            ASSERT_NE(value, nullptr) << c.line;
            EXPECT_STREQ(key, c.key) << c.line;
            EXPECT_STREQ(value, c.value) << c.line;
        } else {
            EXPECT_EQ(key, nullptr) << c.line;
            EXPECT_EQ(value, nullptr) << c.line;
        }
    }
}

TEST(FileUtilSprintf, AllocatesExactlyTheFormattedText) {
    // %05.1f of 3.14159 rounds to 3.1 and pads to width 5 with zeros, giving "003.1".
    SdlString s{sprintf_alloc("%s-%d-%05.1f", "id", 42, 3.14159)};
    ASSERT_NE(s.p, nullptr);
    EXPECT_STREQ(s.p, "id-42-003.1");

    const std::string big(5000, 'z');
    // A 5000-character argument checks that long output comes back whole.
    SdlString b{sprintf_alloc("<%s>", big.c_str())};
    ASSERT_NE(b.p, nullptr);
    EXPECT_EQ(std::string(b.p), "<" + big + ">");

    // An empty result is still a non-null, NUL-terminated string.
    SdlString e{sprintf_alloc("%s", "")};
    ASSERT_NE(e.p, nullptr);
    EXPECT_STREQ(e.p, "");
}

TEST_F(FileUtilTest, WriteOverrideWritesUnderRootCreatingDirectories) {
    // root is dir/game, which does not exist yet; the writer creates it along with the folders
    // below it.
    const std::string root = (dir / "game").string();
    ASSERT_EQ(storefile_write_override(root.c_str(), "shots/2/a.png", "PNG", 3), 1);
    EXPECT_EQ(read_real(dir / "game/shots/2/a.png"), "PNG");
    // Folders the writer creates are owner-only (read, write and execute for the owner, nothing
    // for others), compared after masking with perms::all.
    EXPECT_EQ(
        std::filesystem::status(dir / "game/shots").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    ASSERT_EQ(storefile_write_override(root.c_str(), "shots/2/a.png", "J", 1), 1);
    EXPECT_EQ(read_real(dir / "game/shots/2/a.png"), "J");

    ASSERT_EQ(appendfile_write_override(root.c_str(), "data/log.txt", "a", 1), 1);
    ASSERT_EQ(appendfile_write_override(root.c_str(), "data/log.txt", "b", 1), 1);
    // A zero-length append succeeds and changes nothing.
    ASSERT_EQ(appendfile_write_override(root.c_str(), "data/log.txt", "", 0), 1);
    EXPECT_EQ(read_real(dir / "game/data/log.txt"), "ab");

    // Dots inside a name are not a parent reference.
    ASSERT_EQ(storefile_write_override(root.c_str(), "v1..2/x.txt", "ok", 2), 1);
    EXPECT_EQ(read_real(dir / "game/v1..2/x.txt"), "ok");
}

// A whole-file write replaces the file in one rename: a reader holding the old file sees
// it whole, the permissions carry over, and a failed write leaves the old file and no
// temporary file behind.
TEST_F(FileUtilTest, WriteOverrideReplacesTheFileInOneStep) {
    namespace fs = std::filesystem;
    const std::string root = (dir / "game").string();
    ASSERT_EQ(storefile_write_override(root.c_str(), "save.txt", "old content", 11), 1);
    // The permissions are narrowed to owner read/write so the check after the replacement can show
    // that they carry over.
    fs::permissions(dir / "game/save.txt", fs::perms::owner_read | fs::perms::owner_write);
    // The reader opens the old file before the replacement and still reads the old content
    // afterwards, while a fresh read sees "new".
    std::ifstream reader(dir / "game/save.txt");
    ASSERT_EQ(storefile_write_override(root.c_str(), "save.txt", "new", 3), 1);
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old content");
    EXPECT_EQ(read_real(dir / "game/save.txt"), "new");
    EXPECT_EQ(fs::status(dir / "game/save.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The target is a folder: nothing can replace it, and nothing is left over.
    fs::create_directories(dir / "game/taken/inside");
    // The write returns 0, and the folder keeps its contents.
    EXPECT_EQ(storefile_write_override(root.c_str(), "taken", "x", 1), 0);
    EXPECT_TRUE(fs::is_directory(dir / "game/taken/inside"));
    // Every entry directly in game is checked, because game is the folder the write went to.
    for (const auto &entry : fs::directory_iterator(dir / "game")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(FileUtilTest, WriteOverrideRefusesPathsLeavingTheRootAndSaysWhy) {
    // The log is started and its opening entries drained, so only refusals from this test are
    // counted.
    ASSERT_EQ(log_init(), 1);
    log_free_entries(log_get_entries());

    const std::string root = (dir / "game").string();
    const std::string absolute = (dir / "absolute-escape.txt").string();
    // "a/../../outside.txt" climbs out past the folder it entered, and "sub/.." names root itself
    // rather than a file inside it. The absolute path points into dir, outside root.
    const std::string escapes[] = {"../outside.txt", "a/../../outside.txt", "..", "sub/..",
                                   absolute};
    for (const std::string &path : escapes) {
        EXPECT_EQ(storefile_write_override(root.c_str(), path.c_str(), "x", 1), 0) << path;
        EXPECT_EQ(appendfile_write_override(root.c_str(), path.c_str(), "x", 1), 0) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "outside.txt"));
    // Not even the root folder was created, so each path was refused before anything was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "game"));
    EXPECT_FALSE(std::filesystem::exists(absolute));

    int refusals = 0;
    log_entry *entries = log_get_entries();
    for (log_entry *e = entries; e; e = e->next) {
        if (std::strstr(e->message, "Refusing to write '../outside.txt'")) {
            EXPECT_STREQ(e->subsystem, "Engine");
            EXPECT_EQ(e->level, LOG_LEVEL_ERROR);
        }
        if (std::strstr(e->message, "Refusing to write")) ++refusals;
    }
    log_free_entries(entries);
    log_quit();
    // Five paths times two writers gives 10 refusal messages, one per call. The entries for the
    // first path also fix the subsystem and the level.
    EXPECT_EQ(refusals, 10);
}

}  // namespace

namespace {

// A game folder holding symbolic links, some of which lead out of it.
struct LinkedGame {
    // root is the game folder; outside is a sibling folder that some of the links lead into.
    std::filesystem::path root, outside;

    // link (to a folder) and save.txt (to a file) lead outside, and dangling.txt points at a file
    // outside that does not exist. inner (relative), absolute_inner (absolute) and alias.txt
    // (relative, to a file) all resolve inside root.
    explicit LinkedGame(const std::filesystem::path &dir)
        : root(dir / "game"), outside(dir / "outside") {
        namespace fs = std::filesystem;
        fs::create_directories(root / "sub");
        fs::create_directories(outside);
        std::ofstream(outside / "file.txt") << "kept";
        std::ofstream(root / "sub/real.txt") << "old";
        fs::create_directory_symlink(outside, root / "link");
        fs::create_symlink(outside / "file.txt", root / "save.txt");
        fs::create_symlink(outside / "new.txt", root / "dangling.txt");
        fs::create_directory_symlink("sub", root / "inner");
        fs::create_directory_symlink(root / "sub", root / "absolute_inner");
        fs::create_symlink("sub/real.txt", root / "alias.txt");
    }
};

TEST_F(FileUtilTest, WriteOverrideFollowsLinksOnlyWhileTheyStayInsideTheRoot) {
    ASSERT_EQ(log_init(), 1);
    log_free_entries(log_get_entries());
    LinkedGame game(dir);
    const std::string root = game.root.string();

    using Writer = int (*)(const char *, const char *, const void *, size_t);
    // Both writers take (root, path, data, length), so the same refusals are checked for each.
    for (Writer write : {storefile_write_override, appendfile_write_override}) {
        // The paths go through a folder link leading outside, through that link into a subfolder
        // that does not exist, through a file link leading outside, and through a link to a
        // missing file outside. Each one fails, with PHYSFS_ERR_SYMLINK_FORBIDDEN as the last
        // error.
        for (const char *path : {"link/x.txt", "link/deeper/x.txt", "save.txt", "dangling.txt"}) {
            EXPECT_EQ(write(root.c_str(), path, "x", 1), 0) << path;
            EXPECT_EQ(PHYSFS_getLastErrorCode(), PHYSFS_ERR_SYMLINK_FORBIDDEN) << path;
        }
    }
    EXPECT_EQ(read_real(game.outside / "file.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(game.outside / "x.txt"));
    EXPECT_FALSE(std::filesystem::exists(game.outside / "deeper"));
    EXPECT_FALSE(std::filesystem::exists(game.outside / "new.txt"));

    // Links that resolve inside the folder are followed.
    ASSERT_EQ(storefile_write_override(root.c_str(), "inner/a.txt", "a", 1), 1);
    ASSERT_EQ(appendfile_write_override(root.c_str(), "absolute_inner/a.txt", "b", 1), 1);
    ASSERT_EQ(storefile_write_override(root.c_str(), "alias.txt", "new", 3), 1);
    EXPECT_EQ(read_real(game.root / "sub/a.txt"), "ab");
    EXPECT_EQ(read_real(game.root / "sub/real.txt"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(game.root / "alias.txt"));

    int refusals = 0;
    log_entry *entries = log_get_entries();
    for (log_entry *e = entries; e; e = e->next) {
        if (std::strstr(e->message,
                        "Refusing to write 'save.txt': a symbolic link on its way "
                        "leads outside '")) {
            ++refusals;
        }
    }
    log_free_entries(entries);
    log_quit();
    // The save.txt message is counted once per writer, 2 in all.
    EXPECT_EQ(refusals, 2);
}

TEST_F(FileUtilTest, RenameOverrideStaysUnderTheRoot) {
    namespace fs = std::filesystem;
    LinkedGame game(dir);
    const std::string root = game.root.string();
    ASSERT_EQ(storefile_write_override(root.c_str(), "logs/puts.txt", "abc", 3), 1);
    // The target's folder logs/old does not exist and is created by the rename.
    ASSERT_EQ(renamefile_write_override(root.c_str(), "logs/puts.txt", "logs/old/puts.txt"), 1);
    EXPECT_FALSE(fs::exists(game.root / "logs/puts.txt"));
    EXPECT_EQ(read_real(game.root / "logs/old/puts.txt"), "abc");

    // A target that leaves root, a target through a link leading outside, a source through such a
    // link, and a missing source each return 0, and nothing is moved.
    EXPECT_EQ(renamefile_write_override(root.c_str(), "logs/old/puts.txt", "../x.txt"), 0);
    EXPECT_EQ(renamefile_write_override(root.c_str(), "logs/old/puts.txt", "link/x.txt"), 0);
    EXPECT_EQ(renamefile_write_override(root.c_str(), "link/file.txt", "moved.txt"), 0);
    EXPECT_EQ(renamefile_write_override(root.c_str(), "missing.txt", "moved.txt"), 0);
    EXPECT_EQ(read_real(game.outside / "file.txt"), "kept");
    EXPECT_FALSE(fs::exists(game.outside / "x.txt"));
    EXPECT_FALSE(fs::exists(game.root / "moved.txt"));
}

TEST_F(FileUtilTest, DeletefileRemovesFromTheFolderTheSearchPathFindsItIn) {
    // A game folder mounted beside the write directory (as a game given by path is).
    LinkedGame game(dir);
    // Mounting game.root puts it on the search path, so deletefile finds sub/gone.txt and empty
    // there rather than in the write directory.
    ASSERT_NE(PHYSFS_mount(game.root.c_str(), nullptr, 0), 0);
    std::ofstream(game.root / "sub/gone.txt") << "x";
    std::filesystem::create_directory(game.root / "empty");
    write_real("in_write_dir.txt", "x");

    EXPECT_EQ(deletefile("sub/gone.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists(game.root / "sub/gone.txt"));
    EXPECT_EQ(deletefile("/empty"), 1);  // a leading "/" means the search path's root
    EXPECT_FALSE(std::filesystem::exists(game.root / "empty"));
    EXPECT_EQ(deletefile("in_write_dir.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "in_write_dir.txt"));

    // A failure returns 0 and leaves the PhysicsFS error code set: not found, or a folder that is
    // not empty.
    EXPECT_EQ(deletefile("missing.txt"), 0);
    EXPECT_EQ(PHYSFS_getLastErrorCode(), PHYSFS_ERR_NOT_FOUND);
    EXPECT_EQ(deletefile("sub"), 0);  // real.txt is still in it
    EXPECT_EQ(PHYSFS_getLastErrorCode(), PHYSFS_ERR_DIR_NOT_EMPTY);
    // Deleting through a folder link leading outside, or deleting a file link, is refused, and the
    // target file keeps its content.
    EXPECT_EQ(deletefile("link/file.txt"), 0);
    EXPECT_EQ(deletefile("save.txt"), 0);
    EXPECT_EQ(read_real(game.outside / "file.txt"), "kept");

    // The write directory's own writers do not follow links either.
    EXPECT_EQ(storefile("game/link/x.txt", "x", 1), 0);
    EXPECT_EQ(appendfile("game/save.txt", "x", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(game.outside / "x.txt"));
    EXPECT_EQ(read_real(game.outside / "file.txt"), "kept");
}

}  // namespace
