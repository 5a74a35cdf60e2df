// Build step: writes the symbols the framework's bytecode names as a C++ source for the
// engine, in the order that keeps each of the interpreter's symbol chains together (see
// engine/host/ruby/framework_symbols.h for why).
//
//   symbol_order <output.cpp>
//
// The interpreter files a symbol in one of 256 chains chosen by a hash of its name. The
// hash is the interpreter's own business, so it is not computed here: each name is interned
// into a fresh interpreter and the chain whose head it became is read back.
#include <mruby.h>
#include <mruby/debug.h>
#include <mruby/dump.h>
#include <mruby/irep.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

extern "C" const uint8_t main_ruby[];

namespace {

constexpr int kChains = 256;

void collect(mrb_state *mrb, const mrb_irep *irep, std::vector<std::string> &names,
             std::set<std::string> &seen) {
    auto add = [&](mrb_sym sym) {
        if (sym == 0) return;
        mrb_int length = 0;
        const char *name = mrb_sym_name_len(mrb, sym, &length);
        if (!name) return;
        std::string text(name, static_cast<size_t>(length));
        if (seen.insert(text).second) names.push_back(text);
    };
    for (uint16_t i = 0; i < irep->slen; ++i) add(irep->syms[i]);
    if (irep->debug_info) {
        for (uint16_t i = 0; i < irep->debug_info->flen; ++i)
            add(irep->debug_info->files[i]->filename_sym);
    }
    for (uint16_t i = 0; i < irep->rlen; ++i) collect(mrb, irep->reps[i], names, seen);
}

// The chain each new name goes to, in a fresh interpreter; names the interpreter already
// knows when it opens (its built-in symbols) are left out.
std::vector<std::pair<int, std::string>> chained(const std::vector<std::string> &names) {
    std::vector<std::pair<int, std::string>> out;
    mrb_state *mrb = mrb_open();
    if (!mrb) return out;
    for (const std::string &name : names) {
        const mrb_sym before = mrb->symidx;
        mrb_intern(mrb, name.data(), name.size());
        if (mrb->symidx == before) continue;
        int chain = -1;
        for (int h = 0; h < kChains; ++h) {
            if (mrb->symhash[h] == mrb->symidx) chain = h;
        }
        out.emplace_back(chain, name);
    }
    mrb_close(mrb);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

std::string c_literal(const std::string &text) {
    std::string out = "\"";
    char octal[8];
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '_') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: symbol_order <output.cpp>\n");
        return 2;
    }
    mrb_state *mrb = mrb_open();
    mrb_irep *irep = mrb ? mrb_read_irep(mrb, main_ruby) : nullptr;
    if (!irep) {
        std::fprintf(stderr, "symbol_order: the framework's bytecode could not be read\n");
        return 1;
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    collect(mrb, irep, names, seen);
    mrb_irep_decref(mrb, irep);
    mrb_close(mrb);

    const auto ordered = chained(names);
    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Generated at build time by framework/tools/symbol_order.cpp.\n"
                 "#include \"host/ruby/framework_symbols.h\"\n\n"
                 "namespace velmora {\n\n"
                 "const FrameworkSymbol kFrameworkSymbols[] = {\n");
    for (const auto &[chain, name] : ordered)
        std::fprintf(out, "    {%s, %zu},\n", c_literal(name).c_str(), name.size());
    if (ordered.empty()) std::fprintf(out, "    {\"\", 0},\n");
    std::fprintf(out,
                 "};\n\nconst size_t kFrameworkSymbolCount = %zu;\n\n}  // namespace velmora\n",
                 ordered.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
