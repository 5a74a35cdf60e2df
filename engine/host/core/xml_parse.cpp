/*
 * Drives the expat parser and forwards its events to the caller's xml_handler: element starts,
 * each attribute, ends, text and processing instructions. Parse carries the parser, the handler
 * and a cancelled flag that every callback checks, so once a handler returns false the parse stops
 * and no later event reaches it. External entities and parameter entities are never loaded.
 * parse_xml_file reads a whole file and passes its bytes to parse_xml, which logs any failure and
 * returns 1 only on full success.
 */
#include "host/core/xml_parse.h"

#include <SDL.h>
#include <expat.h>

#include <climits>

#include "host/core/fileutil.h"
#include "host/core/log.h"

namespace {

struct Parse {
    XML_Parser parser;
    const xml_handler *handler;
    bool cancelled;
};

void stop(Parse *p) {
    if (p->cancelled) return;
    p->cancelled = true;
    XML_StopParser(p->parser, XML_FALSE);
}

void on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
    auto *p = static_cast<Parse *>(data);
    if (p->cancelled) return;
    if (!p->handler->element_start(p->handler->user, name)) return stop(p);
    // Expat hands attributes as a null-terminated array of name and value pairs, and each pair is
    // passed in order after element_start.
    for (const XML_Char **a = attributes; a[0] && a[1]; a += 2) {
        if (!p->handler->attribute(p->handler->user, a[0], a[1])) return stop(p);
    }
}

void on_end(void *data, const XML_Char *) {
    auto *p = static_cast<Parse *>(data);
    if (p->cancelled) return;
    if (!p->handler->element_end(p->handler->user)) stop(p);
}

void on_text(void *data, const XML_Char *text, int length) {
    auto *p = static_cast<Parse *>(data);
    // Expat may split one run of text over several calls, and the text is not null-terminated, so
    // only the length bounds it.
    if (p->cancelled || length <= 0) return;
    if (!p->handler->content(p->handler->user, text, static_cast<size_t>(length))) stop(p);
}

void on_pi(void *data, const XML_Char *target, const XML_Char *text) {
    auto *p = static_cast<Parse *>(data);
    if (p->cancelled) return;
    // A missing instruction body is passed as an empty string.
    if (!p->handler->processing_instruction(p->handler->user, target, text ? text : "")) {
        stop(p);
    }
}

// No external entity is ever read: a document cannot make the engine open other files.
int refuse_external_entity(XML_Parser, const XML_Char *, const XML_Char *, const XML_Char *,
                           const XML_Char *) {
    return XML_STATUS_ERROR;
}

}  // namespace

extern "C" {

int parse_xml(const char *text, size_t length, const xml_handler *handler) {
    if (!handler || (!text && length > 0)) return 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        log_error("Engine", "XML: Out of memory");
        return 0;
    }
    Parse p{parser, handler, false};
    XML_SetUserData(parser, &p);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetProcessingInstructionHandler(parser, on_pi);
    XML_SetExternalEntityRefHandler(parser, refuse_external_entity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in pieces: the parser takes an int length.
    bool ok = true;
    size_t at = 0;
    do {
        // Each piece is capped at INT_MAX / 2. Empty input still makes a single final call with
        // length 0, so expat sees the end of the document.
        const size_t piece = length - at > INT_MAX / 2 ? INT_MAX / 2 : length - at;
        const bool last = at + piece == length;
        if (XML_Parse(parser, text ? text + at : "", static_cast<int>(piece), last) !=
            XML_STATUS_OK) {
            ok = false;
            break;
        }
        at += piece;
    } while (at < length);

    // XML_StopParser also makes XML_Parse fail, so cancellation is checked first to report it as
    // such.
    if (p.cancelled) {
        log_error("Engine", "XML: Cancelled");
    } else if (!ok) {
        log_error("Engine", "XML: %s at line %lu, column %lu",
                  XML_ErrorString(XML_GetErrorCode(parser)),
                  static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                  static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)));
    }
    XML_ParserFree(parser);
    return ok && !p.cancelled ? 1 : 0;
}

int parse_xml_file(const char *path, const xml_handler *handler) {
    size_t length = 0;
    void *text = loadfile(path, &length);
    if (!text) return 0;
    const int result = parse_xml(static_cast<const char *>(text), length, handler);
    SDL_free(text);
    return result;
}

}  // extern "C"
