/*
 * Checks utf8codepoint, which returns one code point from the text at the pointer it is given and
 * moves that pointer past the bytes it used. Each parameterised case lists, step by step, the
 * value expected (-1 for a rejected sequence) and how many bytes the pointer must advance. After
 * the last step the test reads once more and expects 0 with the pointer left at the terminating
 * zero. The case names become the generated test names.
 */
#include "render/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
    int32_t codepoint;
    int advance;
};

struct Utf8Case {
    const char *name;
    std::string bytes;
    // Each case is decoded from the start of its string, so a wrong advance in an early step
    // shifts every later step.
    std::vector<Step> steps;  // decoded in order; the text's zero follows the last step
};

class Utf8CodepointTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8CodepointTest, DecodesAndAdvances) {
    const Utf8Case &c = GetParam();
    const char *p = c.bytes.c_str();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const char *before = p;
        // Rejected input still advances: the missing-continuation case expects only the lead byte
        // to be skipped, so the next byte decodes normally, while overlong, surrogate,
        // noncharacter and out-of-range forms skip their full length.
        EXPECT_EQ(utf8codepoint(&p), c.steps[i].codepoint) << "step " << i;
        EXPECT_EQ(p - before, c.steps[i].advance) << "step " << i;
    }
    const char *end = p;
    EXPECT_EQ(utf8codepoint(&p), 0);
    // A caller that loops until 0 depends on this: if the zero were consumed, the next read would
    // go past the end of the string.
    EXPECT_EQ(p, end) << "the terminator must not be consumed";
}

// In the truncated case each leftover byte gives -1 and advances by one, so decoding stops at the
// terminator instead of reading the missing bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8CodepointTest,
    ::testing::Values(Utf8Case{"ascii_then_two_byte", "\x41\xC3\xA9", {{0x41, 1}, {0xE9, 1 + 1}}},
                      Utf8Case{"missing_continuation_resyncs", "\xC3\x41", {{-1, 1}, {0x41, 1}}},
                      Utf8Case{"overlong_three_byte", "\xE0\x80\x80", {{-1, 3}}},
                      Utf8Case{"overlong_two_byte", "\xC1\xBF", {{-1, 2}}},
                      Utf8Case{"stray_continuation", "\x80\x41", {{-1, 1}, {0x41, 1}}},
                      Utf8Case{"cjk", "\xE4\xB8\xAD", {{0x4E2D, 3}}},
                      Utf8Case{"largest_bmp_accepted", "\xEF\xBF\xBD", {{0xFFFD, 3}}},
                      Utf8Case{"noncharacter_fffe_rejected", "\xEF\xBF\xBE", {{-1, 3}}},
                      Utf8Case{"surrogate_d800_rejected", "\xED\xA0\x80", {{-1, 3}}},
                      Utf8Case{"surrogate_dfff_rejected", "\xED\xBF\xBF", {{-1, 3}}},
                      Utf8Case{"four_byte_emoji", "\xF0\x9F\x98\x80", {{0x1F600, 4}}},
                      Utf8Case{"four_byte_overlong", "\xF0\x8F\xBF\xBF", {{-1, 4}}},
                      Utf8Case{"above_unicode_range", "\xF4\x90\x80\x80", {{-1, 4}}},
                      Utf8Case{"five_byte_form",
                               "\xF8\x88\x80\x80\x80"
                               "A",
                               {{-1, 5}, {0x41, 1}}},
                      Utf8Case{"six_byte_form", "\xFC\x84\x80\x80\x80\x80", {{-1, 6}}},
                      Utf8Case{"truncated_at_end", "A\xE4\xB8", {{0x41, 1}, {-1, 1}, {-1, 1}}}),
    [](const ::testing::TestParamInfo<Utf8Case> &info) { return std::string(info.param.name); });

}  // namespace
