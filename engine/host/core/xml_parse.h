#pragma once
// XML as a stream of events. parse_xml drives a handler over the text; the engine services
// module turns the events into nested Ruby Hashes.
#include <cstddef>

extern "C" {

// Each callback returns non-zero to go on and 0 to stop the parse (which then fails as
// "Cancelled"). Text arrives in pieces: everything between two other events belongs to one
// run of content, CDATA sections included. Names and values are NUL-terminated UTF-8.
struct xml_handler {
    void *user;
    int (*element_start)(void *user, const char *name);
    int (*attribute)(void *user, const char *name, const char *value);
    int (*content)(void *user, const char *text, size_t length);
    int (*processing_instruction)(void *user, const char *target, const char *data);
    int (*element_end)(void *user);
};

// 1 when the whole text is well-formed XML and every callback went on; 0 otherwise, after
// logging why under "Engine". External entities are never fetched.
int parse_xml(const char *text, size_t length, const struct xml_handler *handler);

// The same over a file of the virtual file system; 0 when it cannot be read.
int parse_xml_file(const char *path, const struct xml_handler *handler);

}  // extern "C"
