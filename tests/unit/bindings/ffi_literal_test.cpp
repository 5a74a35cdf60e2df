// The literal notation of saved values: floats and strings written so that they read back
// exactly, and a parser that accepts only literals and reports anything else with its place.
#include "bindings/ffi_literal.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh interpreter, and parse records its outcome in the ok and message fields.
// Every call overwrites both, so a test reads them right after the parse it means to check.
struct LiteralTest : ::testing::Test {
    mrb_state *mrb = nullptr;
    void SetUp() override {
        mrb = mrb_open();
        ASSERT_NE(mrb, nullptr);
    }
    void TearDown() override { mrb_close(mrb); }

    // Parses the text; on failure answers nil and keeps the message.
    mrb_value parse(const std::string &text) {
        char error[200];
        mrb_value out;
        // Success is a return value of exactly 1. The text goes in with its explicit length rather
        // than as a C string, so a NUL byte inside it stays part of the input, as the final check
        // of the refusal test needs.
        ok = literal_parse(mrb, text.data(), text.size(), &out, error, sizeof error) == 1;
        message = error;
        return out;
    }
    std::string inspect(mrb_value v) {
        // The inspect string is copied by its length, so embedded NULs and escapes survive into
        // the comparison.
        mrb_value s = mrb_inspect(mrb, v);
        return std::string(RSTRING_PTR(s), RSTRING_LEN(s));
    }
    std::string bytes(mrb_value v) {
        // A non-String records a failure and yields an empty string, so the comparison that
        // follows also fails instead of reading a value of another type as bytes.
        EXPECT_TRUE(mrb_string_p(v));
        return mrb_string_p(v) ? std::string(RSTRING_PTR(v), RSTRING_LEN(v)) : std::string();
    }

    bool ok = false;
    std::string message;
};

// Floats are compared as raw bit patterns, because == treats -0.0 and 0.0 as equal and would hide
// a sign lost in the round trip.
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

TEST(LiteralFloat, TextIsShortAndReadsBackToTheSameBits) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.1 + 0.2, "0.30000000000000004"},
        {1 / 3.0, "0.3333333333333333"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {-0.0, "-0.0"},
        {1e20, "1.0e+20"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5.0e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "Float::NAN"},
        {HUGE_VAL, "Float::INFINITY"},
        {-HUGE_VAL, "-Float::INFINITY"},
    };
    for (const auto &c : cases) EXPECT_EQ(literal_float_text(c.value), c.text);

    // The generator is seeded so every run tries the same 20000 patterns. Any 64-bit pattern is a
    // valid double, subnormals included. Non-finite values are skipped because they are written as
    // names, not digits.
    std::mt19937_64 random(17);
    for (int i = 0; i < 20000; ++i) {
        uint64_t b = random();
        double d;
        std::memcpy(&d, &b, sizeof d);
        if (!std::isfinite(d)) continue;
        const std::string text = literal_float_text(d);
        ASSERT_EQ(bits(std::strtod(text.c_str(), nullptr)), b) << text;
        // The text must contain '.' or 'e' so that it reads back as a Float; 100.0 must not be
        // written as the Integer text "100".
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

// Each text is parsed and its inspect form compared. The cases include both int64 extremes, "1e3"
// becoming the Float 1000.0, and operator symbols whose last characters could be mistaken for the
// start of "=>".
TEST_F(LiteralTest, ScalarsAndContainersParse) {
    const struct {
        const char *text;
        const char *inspected;
    } cases[] = {
        {"nil", "nil"},
        {" true ", "true"},
        {"false", "false"},
        {"-42", "-42"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"2.5", "2.5"},
        {"1.0e+20", "1.0e+20"},
        {"1e3", "1000.0"},
        {":name", ":name"},
        {":a?", ":a?"},
        {":a=", ":a="},
        {":[]=", ":[]="},
        {":<=>", ":<=>"},
        {":@ivar", ":@ivar"},
        {":\"two words\"", ":\"two words\""},
        {"[]", "[]"},
        {"[1, [2, [3]], {}]", "[1, [2, [3]], {}]"},
        {"{:a=>1, \"b\"=>[nil, true]}", "{:a=>1, \"b\"=>[nil, true]}"},
        {"{:a==>1}", "{:a==>1}"},
        {"{:<=>=>1}", "{:<=>=>1}"},
        // An operator's name and the arrow run together: the key is the name that leaves
        // the arrow after it.
        {"{:===>1, :<=>2, :[]=>3, :!=>4, :>=>5}", "{:===>1, :<=>2, :[]=>3, :!=>4, :>=>5}"},
        {"[:==, :<=>]", "[:==, :<=>]"},
        {"{a: 1, ok?: 2}", "{:a=>1, :ok?=>2}"},
        {"{\n  :x => 1,\n  :y => 2\n}", "{:x=>1, :y=>2}"},
        {"'a\\'b\\\\c\\d'", "\"a'b\\\\c\\\\d\""},
    };
    for (const auto &c : cases) {
        mrb_value v = parse(c.text);
        ASSERT_TRUE(ok) << c.text << ": " << message;
        EXPECT_EQ(inspect(v), c.inspected) << c.text;
    }
    // NaN never equals itself, so it is checked with isnan. Both the constant spelling and the
    // bare "NaN" are accepted.
    EXPECT_TRUE(std::isnan(mrb_float(parse("Float::NAN"))));
    EXPECT_TRUE(std::isnan(mrb_float(parse("NaN"))));
    EXPECT_EQ(mrb_float(parse("-Float::INFINITY")), -HUGE_VAL);
    EXPECT_EQ(mrb_float(parse("Infinity")), HUGE_VAL);
    // The same number is an Integer without a decimal point and a Float with one.
    EXPECT_TRUE(mrb_integer_p(parse("7")));
    EXPECT_TRUE(mrb_float_p(parse("7.0")));
}

TEST_F(LiteralTest, StringEscapesReadAsRubyReadsThem) {
    const struct {
        const char *text;
        std::string value;
    } cases[] = {
        {R"("a\"b\\c")", "a\"b\\c"},
        {R"("\n\t\r\e\s\a\b\f\v")", "\n\t\r\x1b \a\b\f\v"},
        {R"("\x41\x4a\101\0")", std::string("AJA\0", 4)},
        {R"("\u00e9\u{1F600 41}")",
         "\xc3\xa9\xf0\x9f\x98\x80"
         "A"},
        {R"("\#{x} #x #")", "#{x} #x #"},
        {"\"line\\\nnext\"", "linenext"},
        {"\"caf\xc3\xa9\"", "caf\xc3\xa9"},
    };
    for (const auto &c : cases) {
        mrb_value v = parse(c.text);
        ASSERT_TRUE(ok) << c.text << ": " << message;
        EXPECT_EQ(bytes(v), c.value) << c.text;
    }
}

// Samples cover bytes that are not valid UTF-8, NUL, a surrogate encoded as UTF-8, and a multibyte
// sequence cut short. Each must come back byte for byte after being written and parsed.
TEST_F(LiteralTest, WrittenStringsAndSymbolsReadBackByteForByte) {
    std::vector<std::string> samples = {"",
                                        "plain",
                                        "say \"hi\"",
                                        "#{`rm -rf /`}",
                                        "#@x #$y",
                                        "back\\slash",
                                        "\x7f\x01\n",
                                        std::string("nul\0byte", 8),
                                        "\xff\xfe invalid",
                                        "caf\xc3\xa9 \xf0\x9f\x98\x80",
                                        "\xed\xa0\x80 surrogate",
                                        "\xc3 cut"};
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        // The random strings are 0 to 11 bytes long, and each byte may take any of the 256 values.
        std::string s(random() % 12, '\0');
        for (char &c : s) c = static_cast<char>(random() % 256);
        samples.push_back(s);
    }
    for (const std::string &s : samples) {
        std::string text;
        literal_append_string(text, s.data(), s.size());
        // Every "#{" in the written text must follow a backslash, so the parser sees an escaped
        // '#' and never an interpolation.
        for (size_t at = text.find("#{"); at != std::string::npos; at = text.find("#{", at + 1)) {
            EXPECT_EQ(text[at - 1], '\\') << text;  // never an interpolation
        }
        mrb_value v = parse(text);
        ASSERT_TRUE(ok) << text << ": " << message;
        ASSERT_EQ(bytes(v), s) << text;
    }
    // Worked example: the six bytes a#{b}" are written as "a\#{b}\"", with both the '#' before '{'
    // and the inner quote escaped.
    EXPECT_EQ(
        [] {
            std::string t;
            literal_append_string(t, "a#{b}\"", 6);
            return t;
        }(),
        R"("a\#{b}\"")");

    // The names mix plain identifiers, sigils and operators with names that need quoting, such as
    // "a b", the empty name, "9" and "a-b". mrb_sym_name_len returns the name with its length, and
    // that name must match the input exactly.
    for (const char *name :
         {"a", "a?",  "b!",          "c=", "+",   "[]=", "<=>", "@x", "@@y", "$z", "A1",  "a b", "",
          "9", "a-b", "caf\xc3\xa9", "@",  "==>", "==",  "<",   ">",  "!",   "[]", "===", "<="}) {
        std::string text;
        literal_append_symbol(text, name, std::strlen(name));
        mrb_value v = parse(text);
        ASSERT_TRUE(ok) << text << ": " << message;
        ASSERT_TRUE(mrb_symbol_p(v)) << text;
        mrb_int len = 0;
        const char *got = mrb_sym_name_len(mrb, mrb_symbol(v), &len);
        EXPECT_EQ(std::string(got, len), name) << text;
        // As a hash key followed by the arrow, too.
        mrb_value h = parse("{" + text + "=>1}");
        ASSERT_TRUE(ok) << text << ": " << message;
        EXPECT_EQ(mrb_hash_size(mrb, h), 1) << text;
    }
}

TEST_F(LiteralTest, AnythingButALiteralIsRefusedWithItsPlace) {
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"", "line 1, column 1: expected a value (found the end of the text)"},
        {"`touch x`", "line 1, column 1: expected a value (found '`')"},
        {"{:a=>1}\n system('x')", "line 2, column 2: unexpected text after the value"},
        {"\"#{1 + 1}\"", "line 1, column 2: string interpolation is not allowed"},
        {"\"#@x\"", "string interpolation is not allowed"},
        {"[1, 2", "line 1, column 6: expected ',' or ']' in an array"},
        {"{:a 1}", "expected '=>' after a hash key"},
        {"{:a=>1,}", "expected a value"},
        {"Kernel.exit", "expected a value"},
        {"Float::NANx", "expected a value"},
        {"#<Foo:0x5555>", "expected a value (found '#')"},
        {"9223372036854775808", "integer out of range"},
        {"-9223372036854775809", "integer out of range"},
        {"010", "a number may not start with 0"},
        {"1.", "unexpected character after a number"},
        {"1e", "an exponent needs digits"},
        {"1_000", "unexpected character after a number"},
        {"\"open", "line 1, column 1: unterminated string"},
        {"\"\\x\"", "a \\x escape needs a hex digit"},
        {"\"\\uD800\"", "surrogate"},
        {"\"\\u{110000}\"", "invalid code point"},
        {"\"\\cA\"", "control and meta escapes are not supported"},
        {":", "expected a symbol name after ':'"},
        {":@1", "expected a name after '@' or '$'"},
        {"[...]", "expected a value"},
        {"nilly", "expected a value"},
        {"\x01", "expected a value (found byte 0x01)"},
    };
    for (const auto &c : cases) {
        parse(c.text);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(message.find(c.error), std::string::npos) << c.text << " gave: " << message;
    }
    // A NUL byte ends nothing: the text's length does.
    parse(std::string("[1]\0[2]", 7));
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("byte 0x00"), std::string::npos) << message;
}

TEST_F(LiteralTest, NestingIsBoundedWithoutExhaustingTheStack) {
    // kLiteralMaxDepth nested arrays are exactly at the limit and are accepted; one more level is
    // refused. A million unclosed braces must fail without recursing that deep.
    std::string deep(kLiteralMaxDepth, '[');
    deep += std::string(kLiteralMaxDepth, ']');
    parse(deep);
    EXPECT_TRUE(ok) << message;
    parse("[" + deep + "]");
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("nested too deeply"), std::string::npos) << message;
    parse(std::string(1000000, '{'));
    EXPECT_FALSE(ok);
}

// Symbols outlive the text that named them: a text may add only so many, and a name the
// interpreter would refuse fails the parse instead of raising out of it.
TEST_F(LiteralTest, SymbolsStayWithinTheInterpretersLimits) {
    // The lambda builds an array of distinct symbols; for example, symbols("x", 2) gives "[:x0,
    // :x1]".
    auto symbols = [](const char *prefix, int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i)
            text += std::string(i ? ", :" : ":") + prefix + std::to_string(i);
        return text + "]";
    };
    parse(symbols("fresh_a", kLiteralMaxNewSymbols));
    EXPECT_TRUE(ok) << message;
    // The same names again are not new; one more fresh name is over the limit.
    parse(symbols("fresh_a", kLiteralMaxNewSymbols));
    EXPECT_TRUE(ok) << message;
    parse(symbols("fresh_b", kLiteralMaxNewSymbols + 1));
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("too many new symbols"), std::string::npos) << message;
    // Hash labels are symbols too.
    std::string labels = "{";
    // The loop runs max + 1 times. The text also ends in ", }", which is refused by itself, so the
    // expected message shows the symbol limit is hit before the parse reaches the trailing comma.
    for (int i = 0; i <= kLiteralMaxNewSymbols; ++i)
        labels += "fresh_c" + std::to_string(i) + ": 1, ";
    parse(labels + "}");
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("too many new symbols"), std::string::npos) << message;

    const std::string long_name(70000, 'a');
    // The long name is tried as a bare symbol, a quoted symbol and a hash label. All three must
    // fail the parse with this message rather than raise.
    for (const std::string &text :
         {":" + long_name, ":\"" + long_name + "\"", "{" + long_name + ": 1}"}) {
        parse(text);
        EXPECT_FALSE(ok) << text.substr(0, 10);
        EXPECT_NE(message.find("symbol name too long"), std::string::npos) << message;
    }
}

// Seeded mutations of valid texts: every outcome is a value or an error with its place,
// never a crash (the sanitizer builds run this too). A libFuzzer harness explores further.
TEST_F(LiteralTest, MutatedTextsParseOrFailCleanly) {
    // The seeds cover nested hashes, escaped quotes, named floats, an escaped "#{", labels and an
    // operator symbol used as a key.
    const std::vector<std::string> seeds = {
        "{:entity_id=>1, :player=>{:x=>10.5, :name=>\"A\\\"b\", :tags=>[:a, :b]}, "
        ":entity_keys_by_ref=>{:b=>:a}}",
        "[:mouse_move, 100, 200, 2, 1, 35]",
        "[Float::NAN, -Float::INFINITY, 1.0e+20, -0.0, \"\\u{1F600}\\x00\\#{\"]",
        "{a: 1, \"k\"=>'v', :\"q q\"=>[[[[]]]], :[]= => nil}"};
    std::mt19937 random(20240617);
    // sizeof alphabet - 1 leaves out the terminating NUL, so insertions draw only the listed
    // syntax characters.
    const char alphabet[] = "[]{}:=>,\"'\\#@$-+.e0123456789 \nxuabcnil:truefalseFloat::NANInfinity";
    int parsed = 0, refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Rounds run until the two-second deadline, so how many texts are tried depends on machine
    // speed. The seed fixes only their order.
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        std::string text = seeds[random() % seeds.size()];
        // Each round makes one to six edits: insert a syntax character, delete a byte, overwrite a
        // byte with any value, or truncate. Truncating at 0 empties the text and ends the edits
        // early.
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
                case 0:
                    text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1);
                    break;
                case 2:
                    if (at < text.size()) text[at] = static_cast<char>(random() % 256);
                    break;
                default:
                    text = text.substr(0, at);
                    break;
            }
        }
        // The GC arena is restored after each parse so that parsed values do not pile up in it
        // across thousands of rounds; none of them is kept.
        const int arena = mrb_gc_arena_save(mrb);
        parse(text);
        mrb_gc_arena_restore(mrb, arena);
        if (ok) {
            ++parsed;
        } else {
            ++refused;
            // rfind with position 0 is a prefix test: every refusal must begin with its place,
            // "line ...".
            ASSERT_EQ(message.rfind("line ", 0), 0u) << text << " gave: " << message;
        }
    }
    // Both outcomes must occur, so the edits have produced both valid and invalid texts.
    EXPECT_GT(parsed, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
