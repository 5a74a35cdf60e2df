#pragma once
// The symbols the framework's bytecode names, interned ahead of it.
//
// The interpreter files each symbol in one of 256 chains picked by a hash of its name, and
// a link in a chain is one byte: where two neighbours in a chain were interned 255 or more
// symbols apart, a lookup through that link checks every older symbol one by one. Interned
// in the order the bytecode names them, most chains have such links, and loading the
// framework (thousands of lookups) spent over half of its time in those searches. Interned
// chain by chain first, each chain's symbols are neighbours: the framework loads in about
// half the time, and later lookups of its names stay short.
#include <mruby.h>

#include <cstddef>

namespace velmora {

struct FrameworkSymbol {
    const char *name;
    size_t length;
};

// Built with the engine (generated/framework_symbols.cpp), already in chain order.
extern const FrameworkSymbol kFrameworkSymbols[];
extern const size_t kFrameworkSymbolCount;

// Interns them all into a new interpreter, before anything else adds symbols to it.
void intern_framework_symbols(mrb_state *mrb);

}  // namespace velmora
