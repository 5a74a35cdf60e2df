/*
 * Checks that game metadata cvars are registered, locked and given defaults, then filled from a
 * key=value file read through the virtual file system. The fixture starts the scratch file system,
 * then the log, then registers the cvars, and drains the log so each test sees only the entries
 * its own calls produce. take_log and logged let a test assert exact warning and error messages.
 * Tests also cover reloading, which first resets every value, including ones forced with
 * metadata_force_set, and the identity lines written to the log.
 */
#include "host/package/metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/cvar.h"
#include "host/core/log.h"
#include "host/package/vfs_fixture.h"

namespace {

// A copy of one log entry, so entries can still be checked after the library's list has been
// freed.
struct Logged {
    uint32_t level;
    std::string subsystem;
    std::string message;
};

// Walks the linked list from log_get_entries through next, copies each entry, then frees the list;
// the tests also call it only to discard entries, relying on a later call returning only newer
// ones.
std::vector<Logged> take_log() {
    std::vector<Logged> out;
    log_entry *entries = log_get_entries();
    for (log_entry *e = entries; e; e = e->next)
        out.push_back({e->level, e->subsystem, e->message});
    log_free_entries(entries);
    return out;
}

// Matches the exact level and message, and only entries of the Engine subsystem.
bool logged(const std::vector<Logged> &log, uint32_t level, const std::string &message) {
    for (const Logged &l : log)
        if (l.level == level && l.subsystem == "Engine" && l.message == message) return true;
    return false;
}

class MetadataTest : public ScratchVfsTest {
  protected:
    // The log must exist before registration so its messages are captured; the take_log call then
    // throws them away.
    void SetUp() override {
        ScratchVfsTest::SetUp();
        ASSERT_EQ(log_init(), 1);
        ASSERT_EQ(register_metadata_cvars(), 1);
        take_log();
    }
    // Shuts down in the reverse order of SetUp: the cvars first, then the log, then the scratch
    // file system.
    void TearDown() override {
        cvar_quit();
        log_quit();
        ScratchVfsTest::TearDown();
    }
};

// The five keys a file needs to load with 1; tests append lines to it, so an appended line's
// number in a warning starts counting at 6.
const char *kComplete =
    "devid=dev\ndevtitle=Dev Studio\ngameid=game\ngametitle=The Game\nversion=2.5\n";

TEST_F(MetadataTest, RegistrationBindsLockedCvarsWithTheirDefaults) {
    EXPECT_STREQ(cvar_game_metadata_devid, "velmora");
    EXPECT_STREQ(cvar_game_metadata_devtitle, "Velmora LLC");
    EXPECT_STREQ(cvar_game_metadata_gameid, "hello-SDL");
    EXPECT_STREQ(cvar_game_metadata_version, "1.0");
    EXPECT_STREQ(cvar_game_metadata_icon, "metadata/icon.png");
    EXPECT_STREQ(cvar_game_metadata_readme, "");
    EXPECT_STREQ(cvar_game_metadata_packageid, "");
    EXPECT_STREQ(cvar_game_metadata_orientation, "landscape");
    EXPECT_STREQ(cvar_game_metadata_sprites_directory, "sprites");
    EXPECT_EQ(cvar_game_metadata_allscreen_max_scale, 100);
    EXPECT_EQ(cvar_game_metadata_deployment, 0);
    // Equal pointers show the cvar name is bound to that very global, not to a copy.
    EXPECT_EQ(cvar_get_bool("game_metadata.remote_hotload"), &cvar_game_metadata_remote_hotload);
    EXPECT_EQ(cvar_get_int("game_metadata.scale_quality"), &cvar_game_metadata_scale_quality);

    EXPECT_EQ(cvar_islocked("game_metadata.gameid"), 1);
    // A locked cvar rejects an ordinary set with 0 and keeps its value.
    EXPECT_EQ(cvar_set("game_metadata.gameid", "other"), 0);
    EXPECT_STREQ(cvar_game_metadata_gameid, "hello-SDL");
}

TEST_F(MetadataTest, MissingFileKeepsEveryValue) {
    // A missing file returns 0 but writes nothing to the log and changes no value.
    EXPECT_EQ(load_metadata("metadata/game_metadata.txt"), 0);
    EXPECT_STREQ(cvar_game_metadata_gameid, "hello-SDL");
    EXPECT_STREQ(cvar_game_metadata_packageid, "") << "no derived id without a file";
    EXPECT_TRUE(take_log().empty()) << "a missing file is silent";
}

// The value is split at the first '=', spaces around it are trimmed and CRLF endings are dropped,
// so "gametitle=The Game = Deluxe" gives "The Game = Deluxe"; packageid is built as "org." + devid
// + "." + gameid, here org.dev.game.
TEST_F(MetadataTest, KeysIgnoreCaseValuesAreTypedAndPackageIdIsDerived) {
    write_real("metadata/game_metadata.txt",
               "# a comment\r\n"
               "DEVID = dev\r\n"
               "DevTitle=Dev Studio\r\n"
               "GameID=game\r\n"
               "gametitle=The Game = Deluxe\r\n"
               "Version=2.5\r\n"
               "hd=true\r\n"
               "vrmode=2\r\n"
               "orientation=portrait\r\n"
               "version=2.6\r\n");
    EXPECT_EQ(load_metadata("metadata/game_metadata.txt"), 1);
    EXPECT_STREQ(cvar_game_metadata_devid, "dev");
    EXPECT_STREQ(cvar_game_metadata_devtitle, "Dev Studio");
    EXPECT_STREQ(cvar_game_metadata_gameid, "game");
    EXPECT_STREQ(cvar_game_metadata_gametitle, "The Game = Deluxe");
    EXPECT_STREQ(cvar_game_metadata_version, "2.6") << "the last value of a key wins";
    EXPECT_EQ(cvar_game_metadata_hd, 1);
    EXPECT_EQ(cvar_game_metadata_vrmode, 2);
    EXPECT_STREQ(cvar_game_metadata_orientation, "portrait");
    EXPECT_STREQ(cvar_game_metadata_packageid, "org.dev.game");
    EXPECT_EQ(cvar_islocked("game_metadata.gameid"), 1);
    EXPECT_EQ(cvar_islocked("game_metadata.packageid"), 1);
}

// A packageid given in the file is not replaced by the derived one.
TEST_F(MetadataTest, ExplicitPackageIdIsKept) {
    write_real("metadata/game_metadata.txt", std::string(kComplete) + "packageid=com.example.g\n");
    EXPECT_EQ(load_metadata("metadata/game_metadata.txt"), 1);
    EXPECT_STREQ(cvar_game_metadata_packageid, "com.example.g");
}

// deployment and remote_hotload exist as cvars but are refused from the file, logged as unknown
// like any other key.
TEST_F(MetadataTest, UnknownInvalidAndStartupOnlyKeysAreWarnedAndIgnored) {
    write_real(
        "metadata/game_metadata.txt",
        std::string(kComplete) + "deployment=true\nremote_hotload=1\nno equals here\ncolour=red\n");
    EXPECT_EQ(load_metadata("metadata/game_metadata.txt"), 1);
    EXPECT_EQ(cvar_game_metadata_deployment, 0);
    EXPECT_EQ(cvar_game_metadata_remote_hotload, 0);

    const auto log = take_log();
    EXPECT_TRUE(logged(log, LOG_LEVEL_WARN, "Unknown game metadata key 'deployment', ignoring"));
    EXPECT_TRUE(
        logged(log, LOG_LEVEL_WARN, "Unknown game metadata key 'remote_hotload', ignoring"));
    EXPECT_TRUE(logged(log, LOG_LEVEL_WARN, "Unknown game metadata key 'colour', ignoring"));
    EXPECT_TRUE(logged(log, LOG_LEVEL_WARN, "Invalid metadata on line 8, ignored"));
}

// devtitle is missing, so the load returns 0, yet the values read stay set and packageid is still
// derived.
TEST_F(MetadataTest, MissingRequiredKeyFailsButKeepsWhatWasRead) {
    write_real("metadata/game_metadata.txt", "devid=dev\ngameid=game\ngametitle=T\nversion=3\n");
    EXPECT_EQ(load_metadata("metadata/game_metadata.txt"), 0);
    EXPECT_STREQ(cvar_game_metadata_gameid, "game");
    EXPECT_STREQ(cvar_game_metadata_devtitle, "Velmora LLC");
    EXPECT_STREQ(cvar_game_metadata_packageid, "org.dev.game");
    EXPECT_TRUE(
        logged(take_log(), LOG_LEVEL_ERROR, "Metadata file does not have all required fields!"));
}

TEST_F(MetadataTest, ReloadResetsEverythingToDefaultsFirst) {
    write_real("metadata/a.txt", std::string(kComplete) + "icon=a.png\npackageid=com.a\nhd=true\n");
    write_real("metadata/b.txt",
               "devid=other\ndevtitle=O\ngameid=second\ngametitle=S\nversion=1\n");
    ASSERT_EQ(load_metadata("metadata/a.txt"), 1);
    ASSERT_EQ(velmora::metadata_force_set("game_metadata.deployment", "1"), 1);
    ASSERT_EQ(velmora::metadata_force_set("game_metadata.remote_hotload", "1"), 1);
    EXPECT_EQ(cvar_islocked("game_metadata.deployment"), 1);

    // Loading b.txt first puts every value back to its default, so icon, hd and the two forced
    // values lose what a.txt and metadata_force_set gave them.
    ASSERT_EQ(load_metadata("metadata/b.txt"), 1);
    EXPECT_STREQ(cvar_game_metadata_icon, "metadata/icon.png");
    EXPECT_STREQ(cvar_game_metadata_packageid, "org.other.second");
    EXPECT_EQ(cvar_game_metadata_hd, 0);
    EXPECT_EQ(cvar_game_metadata_deployment, 0);
    EXPECT_EQ(cvar_game_metadata_remote_hotload, 0);
}

TEST_F(MetadataTest, IdentityLinesSayYesOrNo) {
    write_real("metadata/game_metadata.txt", kComplete);
    ASSERT_EQ(load_metadata("metadata/game_metadata.txt"), 1);
    velmora::metadata_force_set("game_metadata.deployment", "1");
    take_log();
    // A null game directory is printed as "(null)"; boolean values are printed as yes or no.
    velmora::metadata_log_identity(nullptr);
    const auto log = take_log();
    const std::vector<std::string> expected = {"Game Dir: (null)",
                                               "Game ID: game",
                                               "Game Title: The Game",
                                               "Game Version: 2.5",
                                               "Game Package ID: org.dev.game",
                                               "Game Developer ID: dev",
                                               "Game Developer Title: Dev Studio",
                                               "Production Build: yes",
                                               "Remote Hotload: no"};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log[i].message, expected[i]);
        EXPECT_EQ(log[i].level, LOG_LEVEL_INFO);
        EXPECT_EQ(log[i].subsystem, "Engine");
    }
}

}  // namespace
