// FFI::Misc#http_get, #http_head, #http_post, #http_post_body, #http_put and
// #get_local_ip_address: outgoing requests of the game.
//
// Each request hands back a state Hash that the game polls. The client fills it through
// the callback object (the runtime's HTTPCallbacks) while the transfer runs. libcurl holds
// a pointer to the request record between frames, and the collector runs every frame: the
// callback object and the Hash are registered as roots from the start of the transfer
// until its completion callback, so nothing the transfer uses is collected under it.
#include <SDL.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include "bindings/ffi.h"
#include "host/ruby/ruby_host.h"
#include "net/http_client.h"

namespace {

struct ClientCall {
    http_request request;  // first: the client's callbacks get this address back
    mrb_state *mrb;
    mrb_value callbacks;  // the HTTPCallbacks object
    mrb_value state;      // the Hash the game polls
    ClientCall *prev, *next;
};

// Every call from its start until its completion callback. The list keeps them reachable
// (a transfer still running when the engine quits is never completed).
ClientCall *g_calls = nullptr;

struct StateKeys {
    mrb_sym complete, http_response_code, request_written, request_total, response_read,
        response_total, http_response_header, http_response_data, http_done;
};
StateKeys g_keys;

void store_progress(ClientCall *call) {
    mrb_state *mrb = call->mrb;
    const http_request &r = call->request;
    auto set = [&](mrb_sym key, mrb_value value) {
        mrb_hash_set(mrb, call->state, mrb_symbol_value(key), value);
    };
    set(g_keys.complete, mrb_bool_value(r.done != 0));
    set(g_keys.http_response_code, mrb_int_value(mrb, r.response_code));
    set(g_keys.request_written, mrb_int_value(mrb, r.upload_so_far));
    set(g_keys.request_total, mrb_int_value(mrb, r.upload_total));
    set(g_keys.response_read, mrb_int_value(mrb, r.download_so_far));
    set(g_keys.response_total, mrb_int_value(mrb, r.download_total));
}

int on_header(http_request *request) {
    auto *call = reinterpret_cast<ClientCall *>(request);
    mrb_state *mrb = call->mrb;
    const int arena = mrb_gc_arena_save(mrb);
    store_progress(call);
    mrb_value args[2] = {
        mrb_str_new(mrb, request->key ? request->key : "",
                    static_cast<mrb_int>(request->key_length)),
        mrb_str_new(mrb, request->data ? request->data : "",
                    static_cast<mrb_int>(request->data_length)),
    };
    const mrb_value go_on =
        ruby_call_id(mrb, call->callbacks, g_keys.http_response_header, 2, args);
    mrb_gc_arena_restore(mrb, arena);
    return mrb_test(go_on) ? 1 : 0;
}

int on_data(http_request *request) {
    auto *call = reinterpret_cast<ClientCall *>(request);
    mrb_state *mrb = call->mrb;
    const int arena = mrb_gc_arena_save(mrb);
    store_progress(call);
    mrb_value chunk = mrb_str_new(mrb, request->data, static_cast<mrb_int>(request->data_length));
    const mrb_value go_on =
        ruby_call_id(mrb, call->callbacks, g_keys.http_response_data, 1, &chunk);
    mrb_gc_arena_restore(mrb, arena);
    return mrb_test(go_on) ? 1 : 0;
}

void forget(ClientCall *call) {
    mrb_gc_unregister(call->mrb, call->callbacks);
    mrb_gc_unregister(call->mrb, call->state);
    if (call->prev) call->prev->next = call->next;
    if (call->next) call->next->prev = call->prev;
    if (g_calls == call) g_calls = call->next;
    SDL_free(call);
}

void on_done(http_request *request) {
    auto *call = reinterpret_cast<ClientCall *>(request);
    mrb_state *mrb = call->mrb;
    const int arena = mrb_gc_arena_save(mrb);
    store_progress(call);
    ruby_call_id(mrb, call->callbacks, g_keys.http_done, 0, nullptr);
    mrb_gc_arena_restore(mrb, arena);
    forget(call);
}

// The elements of an Array argument as C strings, ending with a null pointer, in a buffer
// the collector owns (so a later raise leaks nothing). Raises TypeError for an element
// that is not a String and ArgumentError for one holding a NUL byte.
const char **string_list(mrb_state *mrb, mrb_value array) {
    if (mrb_nil_p(array)) return nullptr;
    const mrb_int n = RARRAY_LEN(array);
    // Longer than a string kept inside its object, so the bytes are a heap block with the
    // alignment a pointer array needs.
    const mrb_int bytes = static_cast<mrb_int>((n + 1) * sizeof(char *));
    mrb_value buffer = mrb_str_new(mrb, nullptr, bytes < 64 ? 64 : bytes);
    auto **list = reinterpret_cast<const char **>(RSTRING_PTR(buffer));
    mrb_int i = 0;
    for (; i < n && i < RARRAY_LEN(array); ++i) {
        mrb_value e = RARRAY_PTR(array)[i];
        if (!mrb_string_p(e)) {
            mrb_raisef(mrb, E_TYPE_ERROR, "expected a String in the list, got %C",
                       mrb_obj_class(mrb, e));
        }
        list[i] = mrb_string_cstr(mrb, e);  // raises for a NUL byte inside
    }
    list[i] = nullptr;
    return list;
}

// Everything that can raise has happened before this; from here on nothing does.
template <typename Start>
mrb_value begin_call(mrb_state *mrb, mrb_value callbacks, Start start) {
    mrb_value state = mrb_hash_new(mrb);
    auto *call = static_cast<ClientCall *>(SDL_calloc(1, sizeof(ClientCall)));
    if (!call) return mrb_nil_value();
    call->mrb = mrb;
    call->callbacks = callbacks;
    call->state = state;
    call->request.user = call;
    call->request.header_callback = on_header;
    call->request.data_callback = on_data;
    call->request.done_callback = on_done;
    store_progress(call);
    if (!start(&call->request)) {
        SDL_free(call);
        return mrb_nil_value();
    }
    mrb_gc_register(mrb, callbacks);
    mrb_gc_register(mrb, state);
    call->next = g_calls;
    if (g_calls) g_calls->prev = call;
    g_calls = call;
    return state;
}

mrb_value misc_http_get(mrb_state *mrb, mrb_value) {
    mrb_value callbacks, headers;
    const char *url;
    mrb_get_args(mrb, "ozA!", &callbacks, &url, &headers);
    const char **lines = string_list(mrb, headers);
    return begin_call(mrb, callbacks, [&](http_request *r) { return http_get(url, lines, r); });
}

mrb_value misc_http_head(mrb_state *mrb, mrb_value) {
    mrb_value callbacks, headers;
    const char *url;
    mrb_get_args(mrb, "ozA!", &callbacks, &url, &headers);
    const char **lines = string_list(mrb, headers);
    return begin_call(mrb, callbacks, [&](http_request *r) { return http_head(url, lines, r); });
}

mrb_value misc_http_post(mrb_state *mrb, mrb_value) {
    mrb_value callbacks, headers, fields;
    const char *url;
    mrb_get_args(mrb, "ozA!A!", &callbacks, &url, &headers, &fields);
    const char **lines = string_list(mrb, headers);
    const char **pairs = string_list(mrb, fields);
    static const char *const kNoFields[] = {nullptr};
    const char **form = pairs ? pairs : const_cast<const char **>(kNoFields);
    return begin_call(mrb, callbacks,
                      [&](http_request *r) { return http_post(url, lines, form, r); });
}

mrb_value misc_http_post_body(mrb_state *mrb, mrb_value) {
    mrb_value callbacks, headers;
    const char *url;
    const char *body;
    mrb_int length;
    mrb_get_args(mrb, "ozA!s", &callbacks, &url, &headers, &body, &length);
    const char **lines = string_list(mrb, headers);
    return begin_call(mrb, callbacks, [&](http_request *r) {
        return http_post_body(url, lines, body, static_cast<size_t>(length), r);
    });
}

// The fourth argument names a file of the game (the virtual file system) to upload.
mrb_value misc_http_put(mrb_state *mrb, mrb_value) {
    mrb_value callbacks, headers;
    const char *url;
    const char *path;
    mrb_get_args(mrb, "ozA!z", &callbacks, &url, &headers, &path);
    const char **lines = string_list(mrb, headers);
    return begin_call(mrb, callbacks,
                      [&](http_request *r) { return http_put(url, lines, path, r); });
}

mrb_value misc_get_local_ip_address(mrb_state *mrb, mrb_value) {
    char address[64];
    if (!network_get_local_address(address, sizeof address)) return mrb_nil_value();
    return mrb_str_new_cstr(mrb, address);
}

// When the interpreter closes, the calls still running die with it: their transfers end
// without a completion callback (as at the engine's quit) and their records are freed.
void forget_running_calls(mrb_state *) {
    if (!g_calls) return;
    http_quit();
    while (g_calls) {
        ClientCall *next = g_calls->next;
        SDL_free(g_calls);
        g_calls = next;
    }
}

}  // namespace

extern "C" void ffi_http_client_init(mrb_state *mrb) {
    mrb_state_atexit(mrb, forget_running_calls);
    g_keys = StateKeys{mrb_intern_lit(mrb, "complete"),
                       mrb_intern_lit(mrb, "http_response_code"),
                       mrb_intern_lit(mrb, "request_written"),
                       mrb_intern_lit(mrb, "request_total"),
                       mrb_intern_lit(mrb, "response_read"),
                       mrb_intern_lit(mrb, "response_total"),
                       mrb_intern_lit(mrb, "http_response_header"),
                       mrb_intern_lit(mrb, "http_response_data"),
                       mrb_intern_lit(mrb, "http_done")};
    RClass *c =
        mrb_define_class_under(mrb, mrb_define_module(mrb, "FFI"), "Misc", mrb->object_class);
    mrb_define_method(mrb, c, "http_get", misc_http_get, MRB_ARGS_REQ(3));
    mrb_define_method(mrb, c, "http_head", misc_http_head, MRB_ARGS_REQ(3));
    mrb_define_method(mrb, c, "http_post", misc_http_post, MRB_ARGS_REQ(4));
    mrb_define_method(mrb, c, "http_post_body", misc_http_post_body, MRB_ARGS_REQ(4));
    mrb_define_method(mrb, c, "http_put", misc_http_put, MRB_ARGS_REQ(4));
    mrb_define_method(mrb, c, "get_local_ip_address", misc_get_local_ip_address, MRB_ARGS_NONE());
}
