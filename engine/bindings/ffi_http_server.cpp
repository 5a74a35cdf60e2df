// FFI::Misc#httpserver_init and #http_respond, and the frame step that hands the embedded
// server's complete requests to the runtime as new_http_request calls.
//
// A request reaches Ruby wrapped in an FFI::CPtr of its own data type, so no other kind of
// engine pointer can be passed back as a request. Answering clears the wrapped pointer
// before the engine frees the request, so a second answer finds nothing; a request the
// game drops without answering is released when its wrapper is collected (its client then
// gets a 500 instead of waiting forever).
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/data.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cstring>
#include <vector>

#include "bindings/ffi.h"
#include "bindings/ffi_cptr.h"
#include "host/ruby/ruby_host.h"
#include "net/http_server.h"

namespace {

void release_request(mrb_state *, void *pointer) {
    if (pointer) httpserver_release_request(static_cast<HttpServerRequest *>(pointer));
}

const mrb_data_type kRequestType = {"HttpServerRequest", release_request};

mrb_sym g_new_http_request;

mrb_value wrap_request(mrb_state *mrb, HttpServerRequest *request) {
    return ffi_cptr_new_kind(mrb, request, &kRequestType);
}

// The header lines as a Hash: each split at its first colon, the blanks around the value
// removed (a client need not write the space after the colon).
mrb_value header_hash(mrb_state *mrb, const HttpServerRequest *request) {
    mrb_value hash = mrb_hash_new_capa(mrb, request->num_header_lines);
    for (int i = 0; i < request->num_header_lines; ++i) {
        const char *line = request->header_lines[i];
        int name_length = 0, value_length = 0;
        const char *value = httpserver_header_value(line, &name_length, &value_length);
        mrb_hash_set(mrb, hash, mrb_str_new(mrb, line, name_length),
                     mrb_str_new(mrb, value, value_length));
    }
    return hash;
}

mrb_value misc_httpserver_init(mrb_state *mrb, mrb_value) {
    mrb_int port;
    mrb_get_args(mrb, "i", &port);
    httpserver_init(static_cast<int>(port & 0xffff));
    return mrb_nil_value();
}

// http_respond(request, status, body, headers): headers are "Name: value" Strings.
mrb_value misc_http_respond(mrb_state *mrb, mrb_value) {
    mrb_value wrapped, headers;
    mrb_int status;
    const char *body;
    mrb_int body_length;
    mrb_get_args(mrb, "ois!A!", &wrapped, &status, &body, &body_length, &headers);
    if (!ffi_cptr_get_kind(mrb, wrapped, &kRequestType)) return mrb_nil_value();
    const mrb_int count = mrb_nil_p(headers) ? 0 : RARRAY_LEN(headers);
    for (mrb_int i = 0; i < count; ++i) {
        if (!mrb_string_p(RARRAY_PTR(headers)[i])) {
            mrb_raisef(mrb, E_TYPE_ERROR, "expected a String header line, got %C",
                       mrb_obj_class(mrb, RARRAY_PTR(headers)[i]));
        }
    }
    // Nothing below raises: the lines are read in place, lengths included, so a line with
    // a NUL byte is seen whole (and refused) rather than cut short.
    std::vector<const char *> lines(static_cast<size_t>(count));
    std::vector<size_t> lengths(static_cast<size_t>(count));
    for (mrb_int i = 0; i < count; ++i) {
        lines[i] = RSTRING_PTR(RARRAY_PTR(headers)[i]);
        lengths[i] = static_cast<size_t>(RSTRING_LEN(RARRAY_PTR(headers)[i]));
    }
    // Taken out of its wrapper: a second answer finds nothing.
    auto *request = static_cast<HttpServerRequest *>(ffi_cptr_release(mrb, wrapped, &kRequestType));
    httpserver_respond_lines(request, static_cast<int>(status), lines.data(), lengths.data(),
                             static_cast<int>(count), body,
                             body ? static_cast<uint64_t>(body_length) : 0);
    return mrb_nil_value();
}

}  // namespace

extern "C" {

void httpserver_frame(ruby_host *host) {
    HttpServerRequest *request = httpserver_tick();
    if (!request || !host || !host->mrb) {
        for (HttpServerRequest *next; request; request = next) {
            next = request->next;
            httpserver_release_request(request);
        }
        return;
    }
    mrb_state *mrb = host->mrb;
    while (request) {
        HttpServerRequest *next = request->next;
        request->next = nullptr;
        const int arena = mrb_gc_arena_save(mrb);
        // Wrapped first: from here the wrapper owns the request, whatever happens next.
        mrb_value argv[6];
        argv[5] = wrap_request(mrb, request);
        argv[0] = mrb_str_new_cstr(mrb, request->address ? request->address : "");
        argv[1] = mrb_str_new_cstr(mrb, request->method ? request->method : "");
        argv[2] = mrb_str_new_cstr(mrb, request->uri ? request->uri : "");
        argv[3] = header_hash(mrb, request);
        argv[4] = mrb_str_new(mrb, request->body, static_cast<mrb_int>(request->body_length));
        ruby_call_id(mrb, host->runtime, g_new_http_request, 6, argv);
        mrb_gc_arena_restore(mrb, arena);
        request = next;
    }
}

void ffi_http_server_init(mrb_state *mrb) {
    g_new_http_request = mrb_intern_lit(mrb, "new_http_request");
    RClass *c =
        mrb_define_class_under(mrb, mrb_define_module(mrb, "FFI"), "Misc", mrb->object_class);
    mrb_define_method(mrb, c, "httpserver_init", misc_httpserver_init, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "http_respond", misc_http_respond, MRB_ARGS_REQ(4));
}

}  // extern "C"
