// libFuzzer harness: arbitrary bytes through the parser of saved values. Every input must
// give a value or a message naming its line and column; a value must survive a collection
// of garbage (no dangling object was handed out).
#include <mruby.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bindings/ffi_literal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static mrb_state *mrb = mrb_open();
    static unsigned runs = 0;
    char error[200];
    mrb_value value;
    const int arena = mrb_gc_arena_save(mrb);
    const int ok =
        literal_parse(mrb, reinterpret_cast<const char *>(data), size, &value, error, sizeof error);
    if (!ok && std::strncmp(error, "line ", 5) != 0) std::abort();
    if (ok) {
        mrb_gc_protect(mrb, value);
        if (++runs % 64 == 0) mrb_full_gc(mrb);
        mrb_funcall(mrb, value, "inspect", 0);
    }
    mrb_gc_arena_restore(mrb, arena);
    return 0;
}
