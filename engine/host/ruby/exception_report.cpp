// Reports of Ruby exceptions: the one path from an exception to the platform log. Nothing
// here raises: inspect runs protected, and the text is written with its length, so an
// exception whose inspect raises or whose message holds NUL bytes is still reported.
#include <SDL.h>
#include <mruby.h>
#include <mruby/error.h>
#include <mruby/string.h>

#include <cstring>
#include <string>

#include "host/ruby/ruby_host.h"

namespace {

constexpr const char *kInspectFailed = "(exception whose inspect raised)";

mrb_value inspect_body(mrb_state *mrb, void *exception) {
    return mrb_inspect(mrb, *static_cast<mrb_value *>(exception));
}

}  // namespace

extern "C" {

const char *ruby_string_text(mrb_state *mrb, mrb_value value) {
    if (!mrb_string_p(value)) return nullptr;
    const char *bytes = RSTRING_PTR(value);
    if (std::memchr(bytes, '\0', static_cast<size_t>(RSTRING_LEN(value)))) return nullptr;
    return mrb_string_cstr(mrb, value);  // cannot find a NUL byte now
}

void ruby_log_text(const char *text, size_t length) {
    std::string line;
    line.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\0') {
            line += "\\0";
        } else {
            line += text[i];
        }
    }
    SDL_Log("%s", line.c_str());
}

mrb_value ruby_exception_text(mrb_state *mrb, mrb_value exception) {
    mrb_bool failed = FALSE;
    mrb_value text = mrb_protect_error(mrb, inspect_body, &exception, &failed);
    if (failed || !mrb_string_p(text)) return mrb_str_new_cstr(mrb, kInspectFailed);
    return text;
}

void ruby_report_exception(mrb_state *mrb, mrb_value exception) {
    const int arena = mrb_gc_arena_save(mrb);
    const mrb_value text = ruby_exception_text(mrb, exception);
    ruby_log_text(RSTRING_PTR(text), static_cast<size_t>(RSTRING_LEN(text)));
    mrb_gc_arena_restore(mrb, arena);
}

int ruby_report_pending_exception(mrb_state *mrb) {
    if (!mrb || !mrb->exc) return 0;
    // Cleared before inspect runs, so that one failure is reported once rather than after
    // every later call.
    const mrb_value exception = mrb_obj_value(mrb->exc);
    mrb->exc = nullptr;
    ruby_report_exception(mrb, exception);
    return 1;
}

}  // extern "C"
