#include "host/ruby/framework_symbols.h"

namespace velmora {

void intern_framework_symbols(mrb_state *mrb) {
    // The names live in the executable for its whole run: the interpreter keeps them as
    // they are instead of copying each.
    for (size_t i = 0; i < kFrameworkSymbolCount; ++i)
        mrb_intern_static(mrb, kFrameworkSymbols[i].name, kFrameworkSymbols[i].length);
}

}  // namespace velmora
