/*
 * Tests the log: how log_init collects entries and how log_ready then filters them, how cvars
 * choose the level, the filtered subsystems and the file name, the line format on stdout, the
 * rate-limited and multiline helpers, and the per-frame hand-off that forwards entries and then
 * publishes them through the janitor. Entries are read with log_get_entries, which returns what
 * was appended since the previous call as a linked list that the caller frees with
 * log_free_entries. Each fixture shuts down the log and then the cvar registry, so the next test
 * starts from defaults.
 */
#include "host/core/log.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/core/cvar.h"
#include "host/core/janitor.h"
#include "host/core/janitor_internal.h"
#include "host/core/log_capture.h"
#include "host/package/vfs_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Copies each entry's message in list order.
Lines messages_of(log_entry *list) {
    Lines out;
    for (log_entry *e = list; e != nullptr; e = e->next) {
        out.push_back(e->message);
    }
    return out;
}

// Drives log_init / log_ready by hand; cleans the registry and the log afterwards.
class LogLifecycleTest : public ::testing::Test {
  protected:
    void TearDown() override {
        log_quit();
        cvar_quit();
    }
};

TEST_F(LogLifecycleTest, FiltersApplyRetroactivelyWhenReady) {
    EXPECT_EQ(log_should_be_filtered("Game", LOG_LEVEL_ERROR), 1);  // not initialised
    vlm_log_write("Game", LOG_LEVEL_ERROR, "before init is ignored");

    cvar_set("log.level", "warn");
    cvar_set("log.stdout", "false");
    ASSERT_EQ(log_init(), 1);
    EXPECT_EQ(log_should_be_filtered("Game", LOG_LEVEL_SPAM), 0);  // collected, not filtered yet
    log_spam("Game", "spam helper before ready");  // the helpers drop spam until ready
    log_debug("Game", "debug before ready");
    // Raw spam is collected before ready but removed when log_ready applies the warn level.
    vlm_log_write("Game", LOG_LEVEL_SPAM, "raw spam before ready");
    log_warn("Game", "warn before ready");
    // The null message is still stored and reads back as "(null)".
    vlm_log_write(nullptr, LOG_LEVEL_ERROR, nullptr);

    ASSERT_EQ(log_ready(), 1);
    log_info("Game", "info after ready");
    log_error("Game", "error after ready");
    EXPECT_EQ(log_should_be_filtered("Game", LOG_LEVEL_INFO), 1);
    EXPECT_EQ(log_should_be_filtered("Game", LOG_LEVEL_WARN), 0);

    log_entry *list = log_get_entries();
    const Lines got = messages_of(list);
    // Six entries remain: the three opening lines, the warn line, the null error and the error
    // logged after ready. The debug line, the raw spam and the info line fall below warn.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].rfind("Log started at ", 0), 0u);
    EXPECT_EQ(got[1].rfind("This copy of the engine is git hash ", 0), 0u);
    EXPECT_EQ(got[2].rfind("Platform: ", 0), 0u);
    EXPECT_EQ((Lines{got[3], got[4], got[5]}),
              (Lines{"warn before ready", "(null)", "error after ready"}));
    // The missing subsystem was stored as "???".
    EXPECT_STREQ(list->next->next->next->next->subsystem, "???");
    log_free_entries(list);

    // The tail was kept right while filtering: appending still works.
    log_error("Game", "appended after filtering");
    list = log_get_entries();
    // Only the new entry is returned, because the previous read took the rest.
    EXPECT_EQ(messages_of(list), (Lines{"appended after filtering"}));
    log_free_entries(list);
}

TEST_F(LogLifecycleTest, SpamBeforeReadyIsLostEvenAtSpamLevel) {
    cvar_set("log.level", "spam");
    cvar_set("log.stdout", "false");
    ASSERT_EQ(log_init(), 1);
    // Drains the opening lines so only the spam calls are compared.
    log_free_entries(log_get_entries());
    log_spam("Game", "too early");
    ASSERT_EQ(log_ready(), 1);
    log_spam("Game", "in time");
    log_entry *list = log_get_entries();
    EXPECT_EQ(messages_of(list), (Lines{"in time"}));
    log_free_entries(list);
}

TEST_F(LogLifecycleTest, FilterSubsystemsIgnoresCaseSpacesAndEmptyPieces) {
    // The pieces are trimmed and compared without regard to case, and empty pieces are skipped, so
    // render and engine are filtered at every level, even unfiltered. The queried name is not
    // trimmed, so "Render " is not filtered.
    cvar_set("log.filter_subsystems", "  Render , engine,,render ,");
    cvar_set("log.stdout", "false");
    ASSERT_EQ(log_init(), 1);
    ASSERT_EQ(log_ready(), 1);
    EXPECT_EQ(log_should_be_filtered("RENDER", LOG_LEVEL_ERROR), 1);
    EXPECT_EQ(log_should_be_filtered("Engine", LOG_LEVEL_UNFILTERED), 1);
    EXPECT_EQ(log_should_be_filtered("Audio", LOG_LEVEL_ERROR), 0);
    EXPECT_EQ(log_should_be_filtered("Render ", LOG_LEVEL_ERROR), 0);
    log_error("render", "dropped");
    log_error("Audio", "kept");
    log_entry *list = log_get_entries();
    // The opening lines of subsystem "Engine" were removed when logging became ready.
    EXPECT_EQ(messages_of(list), (Lines{"kept"}));
    log_free_entries(list);
    // The filter list can no longer change.
    EXPECT_EQ(cvar_set("log.filter_subsystems", ""), 0);
}

struct LevelCase {
    const char *value;
    // Sets game_metadata.deployment, which chooses the fallback level.
    bool production;
    const char *error;  // null when the value is known
    // The lowest level that is not filtered.
    uint32_t lowest_kept;
};

TEST_F(LogLifecycleTest, LevelWordsAndTheirFallback) {
    // Level words are case-sensitive, so "Info" is unknown. An unknown or missing word falls back
    // to info when deployment is true and to debug otherwise. Only an unknown word logs an error
    // entry.
    const std::vector<LevelCase> cases = {
        {"spam", false, nullptr, LOG_LEVEL_SPAM},
        {"error", false, nullptr, LOG_LEVEL_ERROR},
        {"unfiltered", false, nullptr, LOG_LEVEL_UNFILTERED},
        {"nothing", false, nullptr, LOG_LEVEL_NOTHING},
        {"Info", false, "Cvar log.level value 'Info' is unknown. Defaulting to 'debug'.",
         LOG_LEVEL_DEBUG},
        {"loud", true, "Cvar log.level value 'loud' is unknown. Defaulting to 'info'.",
         LOG_LEVEL_INFO},
        {nullptr, true, nullptr, LOG_LEVEL_INFO},    // production default
        {nullptr, false, nullptr, LOG_LEVEL_DEBUG},  // development default
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(default)");
        if (c.value != nullptr) cvar_set("log.level", c.value);
        cvar_set("log.stdout", "false");
        cvar_register_bool("game_metadata.deployment", "d", nullptr, c.production);
        ASSERT_EQ(log_init(), 1);
        ASSERT_EQ(log_ready(), 1);
        log_entry *list = log_get_entries();
        bool logged_error = false;
        for (log_entry *e = list; e != nullptr; e = e->next) {
            if (c.error != nullptr && e->message == std::string(c.error)) {
                logged_error = e->level == LOG_LEVEL_ERROR;
            }
        }
        log_free_entries(list);
        EXPECT_EQ(logged_error, c.error != nullptr);
        for (uint32_t level : {LOG_LEVEL_SPAM, LOG_LEVEL_DEBUG, LOG_LEVEL_INFO, LOG_LEVEL_WARN,
                               LOG_LEVEL_ERROR, LOG_LEVEL_UNFILTERED}) {
            // A level is filtered exactly when it is below lowest_kept. With "error", for example,
            // warn gives 1 and unfiltered gives 0.
            EXPECT_EQ(log_should_be_filtered("Game", level), level < c.lowest_kept ? 1 : 0)
                << "level " << level;
        }
        // The log and the cvars are reset inside the loop so each case registers and starts from
        // scratch.
        log_quit();
        cvar_quit();
    }
}

// --- publishing --------------------------------------------------------------------------

class LogPublishTest : public ::testing::Test {
  protected:
    LogCapture log;

    std::string publish(uint32_t level, uint32_t ticks) {
        // Publishes a hand-built entry and returns what it printed on stdout.
        log_entry entry{level, ticks, "Engine", "hello", nullptr};
        ::testing::internal::CaptureStdout();
        log_publish(&entry);
        return ::testing::internal::GetCapturedStdout();
    }
};

struct FormatCase {
    const char *level_char, *timing, *subsystem, *color;
    uint32_t level;
    uint32_t ticks;
    const char *expected;
};

TEST_F(LogPublishTest, LineFormatWithColumnsAndColours) {
    // Timing shows whole seconds from milliseconds, zero-padded to six digits: 75000 gives 000075,
    // 999 gives 000000, and 1234567890 gives 1234567. Debug and the odd levels 1234567000 and 7
    // print '?'. With colour on, the escape codes wrap the whole line before the newline.
    const std::vector<FormatCase> cases = {
        {"true", "true", "true", "false", LOG_LEVEL_WARN, 75000, "# 000075 [Engine] hello\n"},
        {"true", "true", "true", "false", LOG_LEVEL_SPAM, 999, ". 000000 [Engine] hello\n"},
        {"true", "true", "true", "false", 1234567000u, 1234567890u, "? 1234567 [Engine] hello\n"},
        {"false", "false", "false", "false", LOG_LEVEL_ERROR, 75000, "hello\n"},
        {"false", "true", "false", "false", LOG_LEVEL_ERROR, 75000, "000075 hello\n"},
        {"true", "false", "false", "false", LOG_LEVEL_DEBUG, 75000, "? hello\n"},
        {"false", "false", "true", "false", LOG_LEVEL_INFO, 75000, "[Engine] hello\n"},
        {"true", "true", "true", "true", LOG_LEVEL_WARN, 75000,
         "\33[93m# 000075 [Engine] hello\33[m\n"},
        {"true", "false", "false", "true", LOG_LEVEL_UNFILTERED, 0, "\33[96m* hello\33[m\n"},
        {"true", "false", "false", "true", LOG_LEVEL_INFO, 0, "\33[97m- hello\33[m\n"},
        {"true", "false", "false", "true", 7, 0, "? hello\n"},  // no colour for odd levels
    };
    cvar_set("log.stdout", "true");
    for (const FormatCase &c : cases) {
        cvar_set("log.level_char", c.level_char);
        cvar_set("log.timing", c.timing);
        cvar_set("log.subsystem", c.subsystem);
        cvar_set("log.stdout_color", c.color);
        EXPECT_EQ(publish(c.level, c.ticks), c.expected);
    }
    cvar_set("log.stdout", "false");
    // With stdout off nothing is printed.
    EXPECT_EQ(publish(LOG_LEVEL_ERROR, 0), "");
}

TEST_F(LogPublishTest, LimitedCallSiteStopsAfterThirtyCalls) {
    int counter = 0;
    for (int i = 1; i <= 31; ++i) {
        // The shared counter lets the first 30 calls through; the 31st logs one notice at the same
        // level and subsystem in place of its own text.
        log_limited(&counter, "Net", LOG_LEVEL_WARN, "call %d", i);
    }
    const std::vector<LoggedLine> lines = log.take();
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[28].message, "call 29");
    EXPECT_EQ(lines[29].message, "call 30");
    EXPECT_EQ(lines[30].message, "(Too many logs entries like this, not logging it again.)");
    EXPECT_EQ(lines[30].level, LOG_LEVEL_WARN);
    EXPECT_EQ(lines[30].subsystem, "Net");
}

TEST(LogLimited, CountsCallsBelowTheThreshold) {
    LogCapture log("error");
    int counter = 0;
    for (int i = 0; i < 30; ++i) {
        // These calls are filtered out by the error level, yet each one still counts.
        log_limited(&counter, "Net", LOG_LEVEL_INFO, "quiet %d", i);
    }
    log_limited(&counter, "Net", LOG_LEVEL_ERROR, "loud");
    // After 30 counted calls the error call, which the level would let through, is dropped without
    // even the notice, and the counter stays at 30.
    EXPECT_EQ(counter, 30);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(LogPublishTest, MultilineAndErrorHelpers) {
    // "one\ntwo\n" gives two lines with no trailing empty one, "" gives one empty line, null gives
    // nothing, and "\nlast" gives an empty line and then "last".
    log_multiline("Game", LOG_LEVEL_INFO, "one\ntwo\n");
    log_multiline("Game", LOG_LEVEL_INFO, "");
    log_multiline("Game", LOG_LEVEL_INFO, nullptr);
    log_multiline("Game", LOG_LEVEL_INFO, "\nlast");
    SDL_ClearError();
    // log_sdl_error appends SDL's error text in parentheses, or "(no error)" when it is cleared.
    log_sdl_error("Render", LOG_LEVEL_ERROR, "Texture %d", 3);
    SDL_SetError("broken");
    log_sdl_error("Render", LOG_LEVEL_ERROR, "Texture %d", 4);
    EXPECT_EQ(log.messages(),
              (Lines{"one", "two", "", "", "last", "Texture 3 (no error)", "Texture 4 (broken)"}));
}

// --- hand-off ------------------------------------------------------------------------------

void collect(void *context, const log_entry *entry) {
    // Callback for log_hand_off: appends each forwarded message to the Lines passed as context.
    static_cast<Lines *>(context)->push_back(entry->message);
}

TEST_F(LogPublishTest, HandOffForwardsThenPublishesThroughTheJanitor) {
    ASSERT_EQ(janitor_init_with_processors(2), 1);  // no workers: the shared queue
    cvar_set("log.stdout", "true");
    cvar_set("log.level_char", "false");
    cvar_set("log.timing", "false");
    cvar_set("log.subsystem", "false");
    // Drains earlier entries so only the two lines below are handed off.
    log.take();
    log_info("Game", "first");
    log_info("Game", "second");
    Lines forwarded;
    ::testing::internal::CaptureStdout();
    // The callback receives both entries during the call, while stdout stays empty until
    // janitor_tick runs the publishing job from the shared queue.
    log_hand_off(collect, &forwarded);
    const std::string before_tick = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    janitor_tick();
    const std::string after_tick = ::testing::internal::GetCapturedStdout();
    janitor_quit();
    cvar_set("log.stdout", "false");

    EXPECT_EQ(forwarded, (Lines{"first", "second"}));
    EXPECT_EQ(before_tick, "");
    EXPECT_EQ(after_tick, "first\nsecond\n");
}

TEST_F(LogPublishTest, HandOffPublishesOnTheCallerWhenNoJobCanBeQueued) {
    ASSERT_EQ(janitor_init_with_processors(2), 1);
    janitor_quit();  // the pool refuses jobs from now on
    cvar_set("log.stdout", "true");
    cvar_set("log.level_char", "false");
    cvar_set("log.timing", "false");
    cvar_set("log.subsystem", "false");
    log.take();
    log_info("Game", "urgent");
    ::testing::internal::CaptureStdout();
    // No job is accepted, so the entries are printed during the call and a notice saying so is
    // logged; that notice is the only new entry.
    log_hand_off(nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "urgent\n");
    EXPECT_EQ(log.messages(), (Lines{"Failed to start janitor job to publish logs, have to do it "
                                     "immediately on the simulation thread..."}));
    cvar_set("log.stdout", "false");
}

// --- the log file ------------------------------------------------------------------------

class LogFileTest : public ScratchVfsTest {};

struct FileCase {
    const char *filename;  // null: the default from the game id
    const char *expected_path;
};

TEST_F(LogFileTest, FileLandsUnderLogsUnlessTheNameHasADirectory) {
    // A bare name goes under logs/, a name with a folder is used as given, and with no name the
    // file is logs/<gameid>.log.
    const std::vector<FileCase> cases = {
        {nullptr, "logs/space-game.log"},
        {"run.txt", "logs/run.txt"},
        {"elsewhere/run.txt", "elsewhere/run.txt"},
    };
    std::filesystem::create_directories(dir / "logs");
    std::filesystem::create_directories(dir / "elsewhere");
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.expected_path);
        cvar_register_string("game_metadata.gameid", "d", nullptr, "space-game");
        if (c.filename != nullptr) cvar_set("log.filename", c.filename);
        cvar_set("log.stdout", "false");
        cvar_set("log.timing", "false");
        ASSERT_EQ(log_init(), 1);
        ASSERT_EQ(log_ready(), 1);
        log_warn("Game", "written to %s", c.expected_path);
        log_quit();
        cvar_quit();
        // With timing off each line in the file is the level character, [subsystem] and the
        // message. The file holds the opening Platform line, the warn line and the shutdown line
        // that log_quit writes.
        const std::string text = read_real(dir / c.expected_path);
        EXPECT_NE(text.find("* [Engine] Platform: "), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("# [Game] written to ") + c.expected_path + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("* [Engine] Logging shutting down\n"), std::string::npos) << text;
    }
}

TEST_F(LogFileTest, UnopenableFileIsReportedAndLoggingGoesOn) {
    // No "logs" directory exists, so the file cannot be created.
    cvar_register_string("game_metadata.gameid", "d", nullptr, "space-game");
    // LogCapture starts logging with the default file name, which cannot be opened. The last two
    // messages are the failure, which begins as below, and the notice that logging goes on.
    LogCapture log;
    const Lines got = log.messages();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2].rfind("Failed to open logfile 'logs/space-game.log' (", 0), 0u)
        << got[got.size() - 2];
    EXPECT_EQ(got.back(),
              "Continuing on without log file, hoping this log info is going elsewhere, too.");
}

}  // namespace
