// FFI::Misc#parse_xml, #parse_xml_file, #parse_json and #parse_json_file: XML and JSON
// turned into Ruby values.
//
// Nothing native is held while Ruby values are built: the XML events and the JSON tree
// are owned by interpreter objects (freed with them), so running out of memory half way
// through leaks nothing.
#include <SDL.h>
#include <cJSON.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/data.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bindings/ffi.h"
#include "host/core/fileutil.h"
#include "host/core/xml_parse.h"
#include "render/pack/ruby_cache.h"

namespace {

// --- XML ---------------------------------------------------------------------------------

struct XmlEvent {
    enum Kind { kStart, kAttribute, kContent, kInstruction, kEnd } kind;
    std::string a;  // name, target or text
    std::string b;  // attribute value or instruction content
};

struct XmlEvents {
    std::vector<XmlEvent> list;
    std::string text;  // content not yet flushed
};

void free_events(mrb_state *, void *p) { delete static_cast<XmlEvents *>(p); }
const mrb_data_type kXmlEventsType = {"XmlEvents", free_events};

// The text collected since the last other event becomes one content event.
bool flush_text(XmlEvents *e) {
    if (e->text.empty()) return true;
    e->list.push_back({XmlEvent::kContent, std::move(e->text), {}});
    e->text.clear();
    return true;
}

// The handler only records: it runs inside the parser, where nothing may raise. Running
// out of memory cancels the parse.
template <class F>
int record(void *user, F &&f) {
    try {
        f(static_cast<XmlEvents *>(user));
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

const xml_handler kRecorder = {
    nullptr,
    [](void *u, const char *name) {
        return record(u, [&](XmlEvents *e) {
            flush_text(e);
            e->list.push_back({XmlEvent::kStart, name, {}});
        });
    },
    [](void *u, const char *name, const char *value) {
        return record(u, [&](XmlEvents *e) {
            e->list.push_back({XmlEvent::kAttribute, name, value});
        });
    },
    [](void *u, const char *text, size_t length) {
        return record(u, [&](XmlEvents *e) { e->text.append(text, length); });
    },
    [](void *u, const char *target, const char *data) {
        return record(u, [&](XmlEvents *e) {
            flush_text(e);
            e->list.push_back({XmlEvent::kInstruction, target, data});
        });
    },
    [](void *u) {
        return record(u, [&](XmlEvents *e) {
            flush_text(e);
            e->list.push_back({XmlEvent::kEnd, {}, {}});
        });
    },
};

struct XmlNames {
    mrb_sym type, name, children, attributes, data, element, content, pi;

    static void fill(mrb_state *mrb, XmlNames &n) {
        n.type = mrb_intern_lit(mrb, "type");
        n.name = mrb_intern_lit(mrb, "name");
        n.children = mrb_intern_lit(mrb, "children");
        n.attributes = mrb_intern_lit(mrb, "attributes");
        n.data = mrb_intern_lit(mrb, "data");
        n.element = mrb_intern_lit(mrb, "element");
        n.content = mrb_intern_lit(mrb, "content");
        n.pi = mrb_intern_lit(mrb, "pi");
    }
};

const XmlNames &xml_names(mrb_state *mrb) {
    const XmlNames *n = velmora::ruby_names<XmlNames>(mrb);
    if (!n) mrb_raise(mrb, E_RUNTIME_ERROR, "out of memory for the XML parser's names");
    return *n;
}

void set(mrb_state *mrb, mrb_value hash, mrb_sym key, mrb_value value) {
    mrb_hash_set(mrb, hash, mrb_symbol_value(key), value);
}

mrb_value element(mrb_state *mrb, mrb_value name) {
    const XmlNames &n = xml_names(mrb);
    mrb_value hash = mrb_hash_new_capa(mrb, 4);
    set(mrb, hash, n.type, mrb_symbol_value(n.element));
    set(mrb, hash, n.name, name);
    set(mrb, hash, n.children, mrb_ary_new(mrb));
    return hash;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; }

void append_child(mrb_state *mrb, mrb_value node, mrb_value child) {
    if (!mrb_hash_p(node)) return;  // past the end of the root element
    const mrb_value children = mrb_hash_get(mrb, node, mrb_symbol_value(xml_names(mrb).children));
    if (mrb_array_p(children)) mrb_ary_push(mrb, children, child);
}

// The document as nested Hashes: a root element without a name holding the top element.
mrb_value build_document(mrb_state *mrb, const XmlEvents &events, bool strip) {
    const XmlNames &n = xml_names(mrb);
    const mrb_value root = element(mrb, mrb_nil_value());
    const mrb_value stack = mrb_ary_new(mrb);
    mrb_value current = root;
    const int arena = mrb_gc_arena_save(mrb);
    for (const XmlEvent &e : events.list) {
        mrb_gc_arena_restore(mrb, arena);
        mrb_gc_protect(mrb, current);
        switch (e.kind) {
            case XmlEvent::kStart: {
                const mrb_value child =
                    element(mrb, mrb_str_new(mrb, e.a.data(), static_cast<mrb_int>(e.a.size())));
                append_child(mrb, current, child);
                mrb_ary_push(mrb, stack, current);
                current = child;
                break;
            }
            case XmlEvent::kAttribute: {
                if (!mrb_hash_p(current)) break;
                mrb_value attributes =
                    mrb_hash_fetch(mrb, current, mrb_symbol_value(n.attributes), mrb_nil_value());
                if (!mrb_hash_p(attributes)) {
                    attributes = mrb_hash_new(mrb);
                    set(mrb, current, n.attributes, attributes);
                }
                mrb_hash_set(mrb, attributes,
                             mrb_str_new(mrb, e.a.data(), static_cast<mrb_int>(e.a.size())),
                             mrb_str_new(mrb, e.b.data(), static_cast<mrb_int>(e.b.size())));
                break;
            }
            case XmlEvent::kContent: {
                size_t begin = 0, end = e.a.size();
                if (strip) {
                    while (begin < end && is_space(e.a[begin])) ++begin;
                    while (end > begin && is_space(e.a[end - 1])) --end;
                }
                if (begin == end) break;
                mrb_value node = mrb_hash_new_capa(mrb, 2);
                set(mrb, node, n.type, mrb_symbol_value(n.content));
                set(mrb, node, n.data,
                    mrb_str_new(mrb, e.a.data() + begin, static_cast<mrb_int>(end - begin)));
                append_child(mrb, current, node);
                break;
            }
            case XmlEvent::kInstruction: {
                mrb_value node = mrb_hash_new_capa(mrb, 3);
                set(mrb, node, n.type, mrb_symbol_value(n.pi));
                set(mrb, node, n.name,
                    mrb_str_new(mrb, e.a.data(), static_cast<mrb_int>(e.a.size())));
                set(mrb, node, n.data,
                    mrb_str_new(mrb, e.b.data(), static_cast<mrb_int>(e.b.size())));
                append_child(mrb, current, node);
                break;
            }
            case XmlEvent::kEnd:
                current = mrb_ary_pop(mrb, stack);
                break;
        }
    }
    mrb_gc_arena_restore(mrb, arena);
    return root;
}

// Parses with `run`, which drives the recorder; nil when the text is not well-formed.
template <class Run>
mrb_value xml_value(mrb_state *mrb, bool strip, Run &&run) {
    struct RData *holder = mrb_data_object_alloc(mrb, mrb->object_class, nullptr, &kXmlEventsType);
    auto *events = new (std::nothrow) XmlEvents;
    if (!events) mrb_raise(mrb, E_RUNTIME_ERROR, "parse_xml: out of memory");
    holder->data = events;
    xml_handler handler = kRecorder;
    handler.user = events;
    bool ok = run(&handler);
    try {
        if (ok) flush_text(events);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    mrb_value result = ok ? build_document(mrb, *events, strip) : mrb_nil_value();
    // Released now rather than whenever the collector finds the holder.
    holder->data = nullptr;
    delete events;
    return result;
}

mrb_value misc_parse_xml(mrb_state *mrb, mrb_value) {
    const char *text;
    mrb_int length;
    mrb_bool strip;
    mrb_get_args(mrb, "sb", &text, &length, &strip);
    // The text is read only while the parser runs, before any Ruby value is made.
    return xml_value(mrb, strip, [&](const xml_handler *h) {
        return parse_xml(text, static_cast<size_t>(length), h) != 0;
    });
}

mrb_value misc_parse_xml_file(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_bool strip;
    mrb_get_args(mrb, "zb", &path, &strip);
    return xml_value(mrb, strip,
                     [&](const xml_handler *h) { return parse_xml_file(path, h) != 0; });
}

// --- JSON --------------------------------------------------------------------------------

void free_json(mrb_state *, void *p) { cJSON_Delete(static_cast<cJSON *>(p)); }
const mrb_data_type kJsonTreeType = {"JsonTree", free_json};

// A number is an Integer when it is one exactly and fits 64 bits; otherwise a Float. The
// range is checked before converting: a double beyond it has no integer conversion.
mrb_value json_number(mrb_state *mrb, double d) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (d >= -kTwo63 && d < kTwo63) {
        const auto i = static_cast<int64_t>(d);
        if (static_cast<double>(i) == d) return mrb_int_value(mrb, static_cast<mrb_int>(i));
    }
    return mrb_float_value(mrb, d);
}

// cJSON keeps numbers only as doubles, which cannot hold every integer beyond 2^53 (ids
// of 64 bits are common in JSON). The document's own digits are read instead: number
// literals appear in the text in the order the tree is walked, so a cursor over the text
// finds the literal of each number node without allocating anything.
struct NumberCursor {
    const char *p;
    const char *end;
};

bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The next number literal after the cursor (strings are skipped whole); false when the
// text has none left.
bool next_number_literal(NumberCursor &c, const char **start, size_t *length) {
    while (c.p < c.end) {
        const char ch = *c.p;
        if (ch == '"') {
            ++c.p;
            while (c.p < c.end && *c.p != '"') {
                if (*c.p == '\\' && c.p + 1 < c.end) ++c.p;
                ++c.p;
            }
            if (c.p < c.end) ++c.p;
        } else if (ch == '-' || (ch >= '0' && ch <= '9')) {
            *start = c.p;
            while (c.p < c.end && number_char(*c.p)) ++c.p;
            *length = static_cast<size_t>(c.p - *start);
            return true;
        } else {
            ++c.p;
        }
    }
    return false;
}

// A number node: an integer literal that fits 64 bits is that exact Integer; any other
// literal (a fraction, an exponent, more digits than 64 bits hold) goes by its double.
mrb_value json_number_node(mrb_state *mrb, const cJSON *node, NumberCursor *numbers) {
    const char *literal = nullptr;
    size_t length = 0;
    if (numbers && next_number_literal(*numbers, &literal, &length) && length > 0 && length < 24 &&
        !std::memchr(literal, '.', length) && !std::memchr(literal, 'e', length) &&
        !std::memchr(literal, 'E', length)) {
        char digits[24];
        std::memcpy(digits, literal, length);
        digits[length] = '\0';
        char *stop = nullptr;
        errno = 0;
        const long long value = std::strtoll(digits, &stop, 10);
        if (errno == 0 && stop == digits + length && value >= MRB_INT_MIN && value <= MRB_INT_MAX) {
            return mrb_int_value(mrb, static_cast<mrb_int>(value));
        }
        // An integer literal beyond 64 bits stays a Float even where its rounded double
        // lands on the range's edge (-2^63 - 1 rounds to -2^63).
        if (errno == ERANGE && stop == digits + length)
            return mrb_float_value(mrb, node->valuedouble);
    }
    return json_number(mrb, node->valuedouble);
}

// Depth-first; cJSON refuses nesting deeper than CJSON_NESTING_LIMIT, which bounds the
// recursion. The second result is false for nodes to leave out.
bool json_value(mrb_state *mrb, const cJSON *node, NumberCursor *numbers, mrb_value *out) {
    const int arena = mrb_gc_arena_save(mrb);
    switch (node->type & 0xff) {
        case cJSON_False:
            *out = mrb_false_value();
            break;
        case cJSON_True:
            *out = mrb_true_value();
            break;
        case cJSON_NULL:
            *out = mrb_nil_value();
            break;
        case cJSON_Number:
            *out = json_number_node(mrb, node, numbers);
            break;
        case cJSON_String:
        case cJSON_Raw:
            *out = mrb_str_new_cstr(mrb, node->valuestring ? node->valuestring : "");
            break;
        case cJSON_Array: {
            *out = mrb_ary_new(mrb);
            for (const cJSON *c = node->child; c; c = c->next) {
                mrb_value v;
                if (json_value(mrb, c, numbers, &v)) mrb_ary_push(mrb, *out, v);
                mrb_gc_arena_restore(mrb, arena);
                mrb_gc_protect(mrb, *out);
            }
            break;
        }
        case cJSON_Object: {
            *out = mrb_hash_new(mrb);
            for (const cJSON *c = node->child; c; c = c->next) {
                mrb_value v;
                if (json_value(mrb, c, numbers, &v)) {
                    mrb_hash_set(mrb, *out, mrb_str_new_cstr(mrb, c->string ? c->string : ""), v);
                }
                mrb_gc_arena_restore(mrb, arena);
                mrb_gc_protect(mrb, *out);
            }
            break;
        }
        case cJSON_Invalid:
            std::puts("JSON: INVALID TYPE!");
            return false;
        default:
            std::puts("JSON: UNKNOWN TYPE!");
            return false;
    }
    mrb_gc_arena_restore(mrb, arena);
    mrb_gc_protect(mrb, *out);
    return true;
}

mrb_value json_from(mrb_state *mrb, const char *text, size_t length) {
    struct RData *holder = mrb_data_object_alloc(mrb, mrb->object_class, nullptr, &kJsonTreeType);
    cJSON *tree = cJSON_ParseWithLength(text, length);
    if (!tree) return mrb_nil_value();
    holder->data = tree;
    NumberCursor numbers{text, text + length};
    mrb_value result;
    if (!json_value(mrb, tree, &numbers, &result)) result = mrb_nil_value();
    holder->data = nullptr;
    cJSON_Delete(tree);
    return result;
}

mrb_value misc_parse_json(mrb_state *mrb, mrb_value) {
    const char *text;
    mrb_get_args(mrb, "z", &text);
    return json_from(mrb, text, std::strlen(text));
}

mrb_value misc_parse_json_file(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    size_t length = 0;
    void *text = loadfile(path, &length);
    if (!text) return mrb_nil_value();
    // Copied into the interpreter's memory before anything can raise.
    const mrb_value copy =
        mrb_str_new(mrb, static_cast<const char *>(text), static_cast<mrb_int>(length));
    SDL_free(text);
    return json_from(mrb, RSTRING_PTR(copy), static_cast<size_t>(RSTRING_LEN(copy)));
}

}  // namespace

extern "C" void ffi_parse_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *misc = mrb_define_class_under(mrb, ffi, "Misc", mrb->object_class);
    mrb_define_method(mrb, misc, "parse_xml", misc_parse_xml, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, misc, "parse_xml_file", misc_parse_xml_file, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, misc, "parse_json", misc_parse_json, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, misc, "parse_json_file", misc_parse_json_file, MRB_ARGS_REQ(1));
}
