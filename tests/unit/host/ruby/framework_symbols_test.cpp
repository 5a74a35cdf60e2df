#include "host/ruby/framework_symbols.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/debug.h>
#include <mruby/dump.h>
#include <mruby/irep.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

extern "C" const uint8_t main_ruby[];

namespace {

constexpr uint8_t kFarLink = 0xff;  // a link the interpreter follows by checking one by one

struct Interpreter {
    mrb_state *mrb = mrb_open();
    ~Interpreter() {
        if (mrb) mrb_close(mrb);
    }
};

// Far links among the symbols interned by `intern`.
template <typename Intern>
size_t far_links_after(Intern intern) {
    Interpreter interpreter;
    mrb_state *mrb = interpreter.mrb;
    const mrb_sym first = mrb->symidx + 1;
    intern(mrb);
    size_t far = 0;
    for (mrb_sym i = first; i <= mrb->symidx; ++i) far += mrb->symlink[i] == kFarLink;
    return far;
}

std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (size_t i = 0; i < velmora::kFrameworkSymbolCount; ++i)
        names.emplace_back(velmora::kFrameworkSymbols[i].name,
                           velmora::kFrameworkSymbols[i].length);
    return names;
}

void collect(mrb_state *mrb, const mrb_irep *irep, std::set<std::string> &out) {
    for (uint16_t i = 0; i < irep->slen; ++i) {
        mrb_int length = 0;
        const char *name = irep->syms[i] ? mrb_sym_name_len(mrb, irep->syms[i], &length) : nullptr;
        if (name) out.emplace(name, static_cast<size_t>(length));
    }
    if (irep->debug_info) {  // the file names of the line records
        for (uint16_t i = 0; i < irep->debug_info->flen; ++i) {
            mrb_int length = 0;
            const char *name =
                mrb_sym_name_len(mrb, irep->debug_info->files[i]->filename_sym, &length);
            if (name) out.emplace(name, static_cast<size_t>(length));
        }
    }
    for (uint16_t i = 0; i < irep->rlen; ++i) collect(mrb, irep->reps[i], out);
}

TEST(FrameworkSymbols, ListEveryNewNameOfTheFrameworksBytecodeOnce) {
    const std::vector<std::string> names = listed_names();
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    ASSERT_GT(names.size(), 1000u);  // the framework names thousands

    Interpreter interpreter;
    mrb_irep *irep = mrb_read_irep(interpreter.mrb, main_ruby);
    ASSERT_NE(irep, nullptr);
    std::set<std::string> in_bytecode;
    collect(interpreter.mrb, irep, in_bytecode);
    mrb_irep_decref(interpreter.mrb, irep);
    for (const std::string &name : names) EXPECT_TRUE(in_bytecode.count(name)) << name;
    for (const char *name : {"__sdl_tick__", "ffi_draw", "process_load_status"})
        EXPECT_TRUE(unique.count(name)) << name;
}

// The order is worked out at build time against the interpreter the engine links: interned
// in it, the symbols of each chain are neighbours, so lookups never fall back to checking
// symbols one by one. The same names in another order leave a third of the links far.
TEST(FrameworkSymbols, InternedInTheirOrderEveryChainStaysTogether) {
    const size_t ordered = far_links_after(velmora::intern_framework_symbols);
    std::vector<std::string> names = listed_names();
    std::sort(names.begin(), names.end());
    const size_t alphabetical = far_links_after([&](mrb_state *mrb) {
        for (const std::string &name : names) mrb_intern(mrb, name.data(), name.size());
    });
    EXPECT_LE(ordered, 8u);  // at most a chain's first symbol links back to the few older ones
    EXPECT_GT(alphabetical, names.size() / 5);
}

}  // namespace
