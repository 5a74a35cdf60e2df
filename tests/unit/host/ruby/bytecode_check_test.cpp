#include "host/ruby/bytecode_check.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/compile.h>
#include <mruby/dump.h>
#include <mruby/opcode.h>
#include <mruby/proc.h>
#include <mruby/string.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/ruby/ruby_host.h"

extern "C" const uint8_t main_ruby[];

namespace {

using Bytes = std::vector<uint8_t>;

// Compiles source the way mrbc does (same dump routine), with or without line records.
Bytes compile(mrb_state *mrb, const std::string &source, bool debug_info) {
    mrbc_context *cxt = mrbc_context_new(mrb);
    cxt->no_exec = TRUE;
    mrbc_filename(mrb, cxt, "app/main.rb");
    mrb_value value = mrb_load_nstring_cxt(mrb, source.data(), source.size(), cxt);
    mrbc_context_free(mrb, cxt);
    EXPECT_TRUE(mrb_proc_p(value)) << source.substr(0, 200);
    if (!mrb_proc_p(value)) return {};
    uint8_t *bin = nullptr;
    size_t size = 0;
    const int rc = mrb_dump_irep(mrb, mrb_proc_ptr(value)->body.irep,
                                 debug_info ? MRB_DUMP_DEBUG_INFO : 0, &bin, &size);
    EXPECT_EQ(rc, MRB_DUMP_OK);
    Bytes out(bin, bin + size);
    mrb_free(mrb, bin);
    return out;
}

struct BytecodeCheckTest : ::testing::Test {
    mrb_state *mrb = nullptr;
    void SetUp() override { mrb = mrb_open(); }
    void TearDown() override { mrb_close(mrb); }
};

TEST_F(BytecodeCheckTest, AcceptsTheFrameworkAndEveryRubyFileOfTheTree) {
    // The framework image carries line records; its size is in its header.
    const uint32_t size = static_cast<uint32_t>(main_ruby[8]) << 24 | main_ruby[9] << 16 |
                          main_ruby[10] << 8 | main_ruby[11];
    EXPECT_EQ(bytecode_check(main_ruby, size), "");

    namespace fs = std::filesystem;
    int files = 0;
    for (const char *dir : {"framework", "tests", "mygame"}) {
        for (const auto &entry :
             fs::recursive_directory_iterator(fs::path(VELMORA_TEST_SOURCE_DIR) / dir)) {
            if (entry.path().extension() != ".rb") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Fixtures that exist to fail to compile are skipped.
            mrbc_context *cxt = mrbc_context_new(mrb);
            cxt->capture_errors = TRUE;
            mrb_parser_state *p = mrb_parse_string(mrb, text.str().c_str(), cxt);
            const bool parses = p && p->nerr == 0;
            if (p) mrb_parser_free(p);
            mrbc_context_free(mrb, cxt);
            if (!parses) continue;
            for (bool debug : {false, true}) {
                const Bytes code = compile(mrb, text.str(), debug);
                EXPECT_EQ(bytecode_check(code.data(), code.size()), "") << entry.path();
            }
            ++files;
        }
    }
    EXPECT_GT(files, 50);
}

// The top level of this source is TCLASS R1; METHOD R2, I(0); DEF R1, :go; ... so the
// offsets below name one operand each.
const char *const kSource = "def go(n)\n  [n, 'two', 3.5].map { |v| v.to_s }.join(',')\nend\n";
constexpr size_t kCode = 20 + 12 + 16;  // header, code section header, procedure record head

TEST_F(BytecodeCheckTest, RefusesDamageWithItsPlace) {
    const Bytes good = compile(mrb, kSource, true);
    ASSERT_EQ(bytecode_check(good.data(), good.size()), "");
    ASSERT_EQ(good[kCode], OP_TCLASS);
    ASSERT_EQ(good[kCode + 2], OP_METHOD);
    ASSERT_EQ(good[kCode + 5], OP_DEF);

    struct Case {
        const char *name;
        void (*damage)(Bytes &);
        const char *expected;
    };
    const Case cases[] = {
        {"empty", [](Bytes &b) { b.clear(); }, "byte 0: too short"},
        {"not bytecode", [](Bytes &b) { std::memcpy(b.data(), "RUBY", 4); }, "no RITE header"},
        {"older format", [](Bytes &b) { std::memcpy(b.data() + 4, "0200", 4); },
         "byte 4: format version 0200; this engine runs version 0300"},
        {"size field", [](Bytes &b) { b[11] ^= 0x40; }, "byte 8: the header gives a size of"},
        {"truncated", [](Bytes &b) { b.resize(b.size() - 9); }, "the header gives a size of"},
        {"section size", [](Bytes &b) { b[20 + 4] = 0x7f; }, "byte 24: section size out of range"},
        {"code version", [](Bytes &b) { b[29] = '1'; }, "byte 28: instruction set version"},
        {"record size", [](Bytes &b) { b[35] ^= 1; }, "byte 32: procedure record size"},
        {"code length", [](Bytes &b) { b[44] = 0x10; },
         "byte 48: instructions past the end of the code section"},
        {"child count", [](Bytes &b) { b[41] = 9; }, "past the end of the code section"},
        {"unknown opcode", [](Bytes &b) { b[kCode] = 0xEE; },
         "byte 48: not an mruby 3.1 instruction"},
        {"register", [](Bytes &b) { b[kCode + 1] = 200; }, "byte 48: instruction names a register"},
        {"procedure index", [](Bytes &b) { b[kCode + 4] = 7; },
         "byte 50: instruction names a missing procedure"},
        {"symbol index", [](Bytes &b) { b[kCode + 7] = 7; },
         "byte 53: instruction names a missing symbol"},
        {"jump",
         [](Bytes &b) {
             b[kCode] = OP_JMP;  // TCLASS R1 becomes JMP with a far offset
             b[kCode + 1] = 0x70;
         },
         "byte 48: jump out of the code"},
        {"end marker", [](Bytes &b) { std::memcpy(b.data() + b.size() - 8, "ENDX", 4); },
         "unknown section"},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        c.damage(bad);
        const std::string why = bytecode_check(bad.data(), bad.size());
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(BytecodeCheckTest, DeepNestingIsRefusedWithoutRecursingWithoutEnd) {
    // A procedure claiming one child, repeated far past any real program's depth.
    Bytes b = {'R', 'I', 'T', 'E', '0', '3', '0', '0', 0, 0, 0, 0, 'M', 'A', 'T', 'Z',
               '0', '0', '0', '0', 'I', 'R', 'E', 'P', 0, 0, 0, 0, '0', '3', '0', '0'};
    const uint8_t record[] = {0, 0, 0, 20, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 5000; ++i) b.insert(b.end(), record, record + sizeof record);
    const size_t section = b.size() - 20;
    b[24] = section >> 24, b[25] = section >> 16, b[26] = section >> 8, b[27] = section & 0xff;
    for (char ch : std::string("END\0\0\0\0\x08", 8)) b.push_back(static_cast<uint8_t>(ch));
    b[8] = b.size() >> 24, b[9] = b.size() >> 16, b[10] = b.size() >> 8, b[11] = b.size() & 0xff;
    EXPECT_NE(bytecode_check(b.data(), b.size()).find("nested too deep"), std::string::npos);
}

TEST_F(BytecodeCheckTest, LoadRunsGoodCodeWhoseBufferMayBeFreedAndRefusesDamagedCode) {
    Bytes code = compile(mrb, kSource, true);
    char errors[200];
    ASSERT_EQ(ruby_load_bytecode(mrb, code.data(), code.size(), errors, sizeof errors), 1);
    EXPECT_STREQ(errors, "");
    // The interpreter copied what it keeps: the loaded method works after the buffer is gone.
    std::fill(code.begin(), code.end(), 0xAB);
    code.clear();
    code.shrink_to_fit();
    mrb_value out = mrb_funcall(mrb, mrb_top_self(mrb), "go", 1, mrb_fixnum_value(1));
    ASSERT_EQ(mrb->exc, nullptr);
    EXPECT_EQ(std::string(RSTRING_PTR(out), RSTRING_LEN(out)), "1,two,3.5");

    Bytes bad = compile(mrb, "def other; 1; end", false);
    bad[kCode + 7] = 9;
    EXPECT_EQ(ruby_load_bytecode(mrb, bad.data(), bad.size(), errors, sizeof errors), 0);
    EXPECT_STREQ(errors,
                 "compiled Ruby refused (damaged, or not made by mruby 3.1's mrbc): byte 53: "
                 "instruction names a missing symbol\n");
    EXPECT_FALSE(mrb_respond_to(mrb, mrb_top_self(mrb), mrb_intern_lit(mrb, "other")));
}

}  // namespace
