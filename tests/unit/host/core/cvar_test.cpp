/*
 * Exercises the cvar registry: registration with defaults or pending values, typed lookups,
 * parsing of text by type, clamping to ranges, locking, the register callback, and loading
 * settings from a file. Setting a name that is not registered yet stores its text as pending; the
 * next successful registration of that name consumes it. Later registrations of one name shadow
 * earlier ones, and every lookup sees only the newest record. The second fixture reads cvar files
 * from a scratch folder through the virtual file system, with log capture started after that
 * folder is set up.
 */
#include "host/core/cvar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/log_capture.h"
#include "host/package/vfs_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// log.messages() and log.take() each hand back only the lines logged since the previous call,
// which is why successive checks below see disjoint sets of lines.
class CvarTest : public ::testing::Test {
  protected:
    LogCapture log;
};

TEST_F(CvarTest, PendingValueIsAppliedAtRegistrationAndThenForgotten) {
    // Setting an unregistered name succeeds, but it only stores pending text, so a lookup still
    // finds nothing.
    EXPECT_EQ(cvar_set("game.speed", "5"), 1);
    EXPECT_EQ(cvar_get("game.speed", nullptr, nullptr), nullptr);
    EXPECT_EQ(cvar_set("game.speed", "6"), 1);  // replaces the pending text
    EXPECT_EQ(log.messages(),
              (Lines{"Marked unregistered cvar 'game.speed' (value '5') as pending.",
                     "Marked unregistered cvar 'game.speed' (value '6') as pending."}));

    int32_t speed = 0;
    // The latest pending text, 6, beats the default 3, and the log line says which source was
    // used.
    ASSERT_EQ(cvar_register_int("game.speed", "how fast", &speed, 3), 1);
    EXPECT_EQ(speed, 6);
    EXPECT_EQ(log.messages(),
              (Lines{"Registered cvar \"game.speed\" (\"how fast\") [pending value: \"6\"]"}));

    // The pending value was used up: a second registration gets its own default.
    int32_t again = 0;
    ASSERT_EQ(cvar_register_int("game.speed", "how fast", &again, 3), 1);
    EXPECT_EQ(again, 3);
    EXPECT_EQ(log.messages(),
              (Lines{"Registered cvar \"game.speed\" (\"how fast\") [default value: \"3\"]"}));
}

TEST_F(CvarTest, SecondRegistrationShadowsTheFirst) {
    // The two records differ in type, description and default, so the checks below show which
    // record a lookup reaches.
    ASSERT_EQ(cvar_register("twice", CVAR_TYPE_INT, "first", nullptr, "1"), 1);
    ASSERT_EQ(cvar_register("twice", CVAR_TYPE_FLOAT, "second", nullptr, "2.5"), 1);
    int type = 0;
    const char *description = nullptr;
    auto *value = static_cast<float *>(cvar_get("twice", &type, &description));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(type, CVAR_TYPE_FLOAT);
    EXPECT_STREQ(description, "second");
    EXPECT_FLOAT_EQ(*value, 2.5f);
    // The typed getter checks the newest record's type, which is float, so asking for an int
    // yields nullptr even though an int record exists.
    EXPECT_EQ(cvar_get_int("twice"), nullptr);  // typed lookups see only the newest record
}

TEST_F(CvarTest, RegistrationFailures) {
    // A null name, a null default and an unknown type number each make registration fail with 0
    // and leave no record behind.
    EXPECT_EQ(cvar_register(nullptr, CVAR_TYPE_INT, "d", nullptr, "1"), 0);
    EXPECT_EQ(cvar_register("no.default", CVAR_TYPE_INT, "d", nullptr, nullptr), 0);
    EXPECT_EQ(cvar_register("bad.type", 9, "d", nullptr, "1"), 0);
    EXPECT_EQ(cvar_get("bad.type", nullptr, nullptr), nullptr);
    // A failed registration keeps a pending value pending.
    cvar_set("bad.later", "7");
    // Type 0 is rejected as well, and the pending 7 survives to be used by the valid registration
    // on the next line.
    EXPECT_EQ(cvar_register("bad.later", 0, "d", nullptr, "1"), 0);
    ASSERT_EQ(cvar_register("bad.later", CVAR_TYPE_INT, "d", nullptr, "1"), 1);
    EXPECT_EQ(*cvar_get_int("bad.later"), 7);
}

TEST_F(CvarTest, LookupsOfUnknownOrMistypedNames) {
    int type = 99;
    const char *description = "x";
    // A missed lookup still writes its out-parameters, type to 0 and description to nullptr, so
    // callers never read stale values.
    EXPECT_EQ(cvar_get("nope", &type, &description), nullptr);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(cvar_get(nullptr, &type, nullptr), nullptr);
    ASSERT_EQ(cvar_register("a.bool", CVAR_TYPE_BOOL, "d", nullptr, "true"), 1);
    EXPECT_NE(cvar_get_bool("a.bool"), nullptr);
    // A typed getter returns nullptr when the record exists but has another type.
    EXPECT_EQ(cvar_get_int("a.bool"), nullptr);
    EXPECT_EQ(cvar_get_string(nullptr), nullptr);
    EXPECT_EQ(cvar_set(nullptr, "1"), 0);
    EXPECT_EQ(cvar_set("a.bool", nullptr), 0);
    EXPECT_EQ(cvar_lock("nope"), 0);
    EXPECT_EQ(cvar_islocked(nullptr), 0);
}

struct ParseCase {
    int type;
    const char *text;
    double expected;
};

// Each case gets its own cvar, parse.0 and so on, with default "0", so one case's result cannot
// leak into the next.
TEST_F(CvarTest, TextIsParsedByType) {
    // Bools accept "true" in any case or a nonzero number; anything else, "yes" and "truex"
    // included, is false. Ints and floats read a leading number and ignore the rest, or give 0 if
    // there is none; a uint reads "-1" as 4294967295.
    const std::vector<ParseCase> cases = {
        {CVAR_TYPE_BOOL, "TRUE", 1},      {CVAR_TYPE_BOOL, "tRuE", 1},
        {CVAR_TYPE_BOOL, "1", 1},         {CVAR_TYPE_BOOL, "42", 1},
        {CVAR_TYPE_BOOL, "yes", 0},       {CVAR_TYPE_BOOL, "0", 0},
        {CVAR_TYPE_BOOL, "", 0},          {CVAR_TYPE_BOOL, "truex", 0},
        {CVAR_TYPE_INT, "12abc", 12},     {CVAR_TYPE_INT, "-7", -7},
        {CVAR_TYPE_INT, "abc", 0},        {CVAR_TYPE_UINT, "-1", 4294967295.0},
        {CVAR_TYPE_UINT, "50", 50},       {CVAR_TYPE_FLOAT, "1e3", 1000.0},
        {CVAR_TYPE_FLOAT, "0.25x", 0.25}, {CVAR_TYPE_FLOAT, "pi", 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ParseCase &c = cases[i];
        const std::string name = "parse." + std::to_string(i);
        ASSERT_EQ(cvar_register(name.c_str(), c.type, "d", nullptr, "0"), 1);
        EXPECT_EQ(cvar_set(name.c_str(), c.text), 1) << c.text;
        double got = 0;
        // Every type is widened to double so one field holds all the expected values; 4294967295
        // is exact in a double.
        switch (c.type) {
            case CVAR_TYPE_BOOL:
                got = *cvar_get_bool(name.c_str());
                break;
            case CVAR_TYPE_INT:
                got = *cvar_get_int(name.c_str());
                break;
            case CVAR_TYPE_UINT:
                got = *cvar_get_uint(name.c_str());
                break;
            case CVAR_TYPE_FLOAT:
                got = *cvar_get_float(name.c_str());
                break;
        }
        EXPECT_DOUBLE_EQ(got, c.expected) << "type " << c.type << " text '" << c.text << "'";
    }
}

// A value outside a cvar's range is stored as the nearer limit, with a warning; what the
// type's parsing makes of the text is what is compared (a uint reads -1 as 4294967295).
TEST_F(CvarTest, RangedCvarsClampOutOfRangeValuesWithAWarning) {
    struct Case {
        int type;
        double min, max;
        const char *text;
        double expected;
        bool warned;
    };
    // A NaN float is stored as the lower limit 0, with a warning; a value exactly on a limit
    // passes without one.
    const Case cases[] = {
        {CVAR_TYPE_UINT, 0, 250, "-1", 250, true},  {CVAR_TYPE_UINT, 0, 250, "250", 250, false},
        {CVAR_TYPE_UINT, 10, 250, "0", 10, true},   {CVAR_TYPE_INT, -1, 1, "-5", -1, true},
        {CVAR_TYPE_INT, -1, 1, "7", 1, true},       {CVAR_TYPE_INT, -1, 1, "-1", -1, false},
        {CVAR_TYPE_FLOAT, 0, 1, "1e30", 1, true},   {CVAR_TYPE_FLOAT, 0, 1, "nan", 0, true},
        {CVAR_TYPE_FLOAT, 0, 1, "0.5", 0.5, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const std::string name = "ranged." + std::to_string(i);
        ASSERT_EQ(cvar_register(name.c_str(), c.type, "d", nullptr, "1"), 1);
        ASSERT_EQ(cvar_set_range(name.c_str(), c.min, c.max), 1);
        // Discards the registration and range lines so only what cvar_set logs is counted below.
        log.take();
        EXPECT_EQ(cvar_set(name.c_str(), c.text), 1);
        double got = c.type == CVAR_TYPE_INT    ? *cvar_get_int(name.c_str())
                     : c.type == CVAR_TYPE_UINT ? *cvar_get_uint(name.c_str())
                                                : *cvar_get_float(name.c_str());
        EXPECT_DOUBLE_EQ(got, c.expected) << name << " set to '" << c.text << "'";
        int warnings = 0;
        for (const LoggedLine &line : log.take()) {
            // Counts a line only if it is a warning whose message starts with the prefix; find
            // returning 0 means the match is at the start.
            warnings += line.level == LOG_LEVEL_WARN &&
                        line.message.find("Cvar '" + name + "' cannot be '" + c.text) == 0;
        }
        EXPECT_EQ(warnings, c.warned ? 1 : 0) << name << " set to '" << c.text << "'";
    }
    // A value that arrived before the range (pending, from a file or the command line) is
    // brought into it when the range is set.
    EXPECT_EQ(cvar_set("late", "-1"), 1);
    uint32_t late = 0;
    ASSERT_EQ(cvar_register_uint("late", "d", &late, 50), 1);
    EXPECT_EQ(late, 4294967295u);
    ASSERT_EQ(cvar_set_range("late", 0, 250), 1);
    EXPECT_EQ(late, 250u);
    // Only registered numeric cvars take a range, and only a real one.
    ASSERT_EQ(cvar_register_string("text", "d", nullptr, "x"), 1);
    // A string cvar, an unknown name and a range whose minimum exceeds its maximum are each
    // refused with 0.
    EXPECT_EQ(cvar_set_range("text", 0, 1), 0);
    EXPECT_EQ(cvar_set_range("no.such.cvar", 0, 1), 0);
    EXPECT_EQ(cvar_set_range("late", 2, 1), 0);
}

TEST_F(CvarTest, TypedRegistrationsFormatTheirDefaults) {
    // A null variable pointer is accepted; the value is still reachable through the typed getters,
    // as the uint check below shows.
    ASSERT_EQ(cvar_register_float("f", "d", nullptr, 1.5f), 1);
    ASSERT_EQ(cvar_register_uint("u", "d", nullptr, 4000000000u), 1);
    ASSERT_EQ(cvar_register_bool("b", "d", nullptr, 1), 1);
    // Defaults are shown as text: a float with six decimals, a uint in full without wrapping to a
    // negative number, a bool as "true".
    EXPECT_EQ(log.messages(),
              (Lines{"Registered cvar \"f\" (\"d\") [default value: \"1.500000\"]",
                     "Registered cvar \"u\" (\"d\") [default value: \"4000000000\"]",
                     "Registered cvar \"b\" (\"d\") [default value: \"true\"]"}));
    EXPECT_EQ(*cvar_get_uint("u"), 4000000000u);
}

TEST_F(CvarTest, StringValuesAreOwnedCopiesReleasedAtQuit) {
    char *name = nullptr;
    std::string text = "first";
    ASSERT_EQ(cvar_register_string("s", "d", &name, text.c_str()), 1);
    // Changing the caller's buffer after registration leaves the registered value untouched, so
    // the registry holds its own copy.
    text[0] = 'X';  // the registry keeps its own copy
    EXPECT_STREQ(name, "first");
    ASSERT_EQ(cvar_set("s", "second"), 1);
    EXPECT_STREQ(name, "second");
    // The getter's pointer leads to the same char pointer the registry keeps up to date in the
    // bound variable.
    EXPECT_EQ(*cvar_get_string("s"), name);
    cvar_quit();
    // Quitting frees the copy and sets the bound variable to nullptr, so it cannot be left
    // pointing at freed memory.
    EXPECT_EQ(name, nullptr);
}

TEST_F(CvarTest, LockedCvarRefusesChanges) {
    int32_t value = 0;
    ASSERT_EQ(cvar_register_int("locked.one", "d", &value, 4), 1);
    ASSERT_EQ(cvar_lock("locked.one"), 1);
    EXPECT_EQ(cvar_islocked("locked.one"), 1);
    log.take();
    // The attempt is refused with 0 and the value stays 4, but it is logged first; the refusal
    // follows as an error from the Engine subsystem.
    EXPECT_EQ(cvar_set("locked.one", "8"), 0);
    EXPECT_EQ(value, 4);
    const std::vector<LoggedLine> lines = log.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "Setting cvar 'locked.one' to '8'.");
    EXPECT_EQ(lines[1].level, LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[1].subsystem, "Engine");
    EXPECT_EQ(lines[1].message, "Refusing to set locked cvar 'locked.one' to '8'");

    ASSERT_EQ(cvar_unlock("locked.one"), 1);
    EXPECT_EQ(cvar_set("locked.one", "8"), 1);
    EXPECT_EQ(value, 8);
}

struct Seen {
    std::vector<std::tuple<std::string, std::string, int>> calls;
    // Matches the callback's signature: the context pointer brings back the Seen object that was
    // registered along with the function.
    static void record(void *context, const char *name, const char *description, int type) {
        if (std::string(name).rfind("log.", 0) == 0) {
            return;  // the log's own cvars, registered by the fixture
        }
        static_cast<Seen *>(context)->calls.emplace_back(name, description, type);
    }
};

TEST_F(CvarTest, RegisterCallbackSeesExistingNewestFirstThenEveryNewOne) {
    cvar_register("first", CVAR_TYPE_INT, "one", nullptr, "1");
    cvar_register("second", CVAR_TYPE_STRING, "two", nullptr, "2");
    Seen seen;
    // Installing the callback replays the cvars already registered, newest first, before any new
    // ones arrive.
    cvar_set_register_callback(Seen::record, &seen);
    cvar_register("third", CVAR_TYPE_BOOL, "three", nullptr, "true");
    using Call = std::tuple<std::string, std::string, int>;
    EXPECT_EQ(seen.calls, (std::vector<Call>{{"second", "two", CVAR_TYPE_STRING},
                                             {"first", "one", CVAR_TYPE_INT},
                                             {"third", "three", CVAR_TYPE_BOOL}}));
    // A null callback turns reporting off, so the fourth registration is not recorded.
    cvar_set_register_callback(nullptr, nullptr);
    cvar_register("fourth", CVAR_TYPE_INT, "four", nullptr, "4");
    EXPECT_EQ(seen.calls.size(), 3u);
}

}  // namespace

namespace {

// Cvar files are read through the virtual file system from a scratch folder.
class CvarFileTest : public ScratchVfsTest {
  protected:
    // Held as optional so the capture can start in SetUp after the scratch folder and log settings
    // are ready, and end in TearDown before they go away.
    std::optional<LogCapture> log;
    void SetUp() override {
        ScratchVfsTest::SetUp();
        cvar_set("log.filename", "");  // no log file in the scratch folder
        log.emplace();
    }
    // Tears down in the reverse order of SetUp: log capture stops before the scratch folder is
    // removed.
    void TearDown() override {
        log.reset();
        ScratchVfsTest::TearDown();
    }
};

TEST_F(CvarFileTest, EachKindOfLine) {
    // Keys and values are trimmed of surrounding spaces and tabs, with inner spaces kept; the
    // value is everything after the first '=', '#' included; lines starting with '#' or ';' and
    // blank lines are skipped quietly; a line with no key or no '=' draws a warning.
    write_real("metadata/cvars.txt",
               "   spaced.key   =   a value  with spaces   \n"  // 1
               "empty.value=\n"                                 // 2
               "= no key\n"                                     // 3
               "# comment.key = x\n"                            // 4
               "; other.key = x\n"                              // 5
               "\n"                                             // 6
               "two.equals = a=b # kept\n"                      // 7
               "no equals sign\n"                               // 8
               "\t locked.key = 9\n"                            // 9
               "pending.key=11");                               // 10
    for (const char *name : {"spaced.key", "empty.value", "two.equals", "locked.key"}) {
        ASSERT_EQ(cvar_register(name, CVAR_TYPE_STRING, "d", nullptr, "unset"), 1);
    }
    cvar_lock("locked.key");
    log->take();

    // Returns 1 once the file is read, even though one line is refused and two are invalid.
    EXPECT_EQ(load_cvars_from_file("metadata/cvars.txt"), 1);

    EXPECT_STREQ(*cvar_get_string("spaced.key"), "a value  with spaces");
    EXPECT_STREQ(*cvar_get_string("empty.value"), "");
    EXPECT_STREQ(*cvar_get_string("two.equals"), "a=b # kept");
    EXPECT_STREQ(*cvar_get_string("locked.key"), "unset");
    ASSERT_EQ(cvar_register("pending.key", CVAR_TYPE_INT, "d", nullptr, "0"), 1);
    EXPECT_EQ(*cvar_get_int("pending.key"), 11);

    std::vector<std::string> warnings;
    std::vector<std::string> settings;
    bool refused = false;
    for (const LoggedLine &line : log->take()) {
        if (line.level == LOG_LEVEL_WARN) warnings.push_back(line.message);
        if (line.message.find(" setting cvar ") != std::string::npos) {
            settings.push_back(line.message);
        }
        refused |= line.message == "Refusing to set locked cvar 'locked.key' to '9'";
    }
    // Line numbers count from 1 and include blank and comment lines, matching the numbers beside
    // the file text above.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"metadata/cvars.txt: invalid data on line 3, ignored",
                                        "metadata/cvars.txt: invalid data on line 8, ignored"}));
    EXPECT_EQ(settings,
              (std::vector<std::string>{
                  "File 'metadata/cvars.txt' line 1 setting cvar 'spaced.key' to 'a value  with "
                  "spaces'",
                  "File 'metadata/cvars.txt' line 2 setting cvar 'empty.value' to ''",
                  "File 'metadata/cvars.txt' line 7 setting cvar 'two.equals' to 'a=b # kept'",
                  "File 'metadata/cvars.txt' line 9 setting cvar 'locked.key' to '9'",
                  "File 'metadata/cvars.txt' line 10 setting cvar 'pending.key' to '11'"}));
    EXPECT_TRUE(refused);
}

// A missing file makes the call return 0 and must log nothing, not even a warning.
TEST_F(CvarFileTest, MissingFileIsSkippedSilently) {
    EXPECT_EQ(load_cvars_from_file("user_cvars.txt"), 0);
    for (const LoggedLine &line : log->take()) {
        ADD_FAILURE() << line.subsystem << ": " << line.message;
    }
}

}  // namespace
