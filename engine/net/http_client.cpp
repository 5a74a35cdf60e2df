// The HTTP client over libcurl, loaded at run time. Everything runs on the simulation
// thread: the share handle is used without lock callbacks because of that.
#include "net/http_client.h"

#include <SDL.h>
#include <physfs.h>

#include <cstring>
#include <string>
#include <unordered_set>

#include "host/core/cvar.h"
#include "host/core/log.h"
#include "host/core/sigpipe.h"
#include "net/curl_library.h"
#include "net/http_client_text.h"

namespace {

using velmora::net::CurlFunctions;

// The tag on every log line of this file; on_debug asks the log filter about this tag before
// formatting anything.
constexpr const char *kSubsystem = "HTTP";
// Loaded by initialise on the first request. If loading fails, initialise returns false and every
// start_request returns 0.
constexpr const char *kLibraryName = "libcurl.so.4";
// Passed as CURLOPT_MAXREDIRS. A longer redirect chain ends the transfer with an error, which
// http_tick turns into response code -1.
constexpr long kMaxRedirects = 30;

// The single process-wide client. initialise builds it lazily, and release_everything resets it to
// these defaults, so a later request can build it again from scratch.
struct ClientState {
    bool initialised = false;
    void *library = nullptr;
    CurlFunctions curl{};
    std::string user_agent;
    // Set only after global_init succeeded, so release_everything calls global_cleanup only for an
    // init that actually happened.
    bool global_ok = false;
    CURLM *multi = nullptr;
    CURLSH *share = nullptr;
    // A record in this set has a handle attached to the multi. release_transfer detaches only such
    // handles, and http_tick ignores completions whose record is not here.
    std::unordered_set<http_request *> running;  // transfers between start and completion
};

ClientState g_client;
// The current header's name and value while the header callback runs.
std::string g_key, g_value;

const char *kind_label(int kind) {
    switch (kind) {
        case HTTP_REQUEST_GET:
            return "GET";
        case HTTP_REQUEST_POST_FORM:
            return "POST";
        case HTTP_REQUEST_POST_BODY:
            return "POST (with body)";
        case HTTP_REQUEST_PUT:
            return "PUT";
        case HTTP_REQUEST_HEAD:
            return "HEAD";
        default:
            return "???";
    }
}

// Returns "" for a missing cvar or a null string, so the user-agent format below always gets a
// string for each %s.
const char *cvar_text(const char *name) {
    char **value = cvar_get_string(name);
    return value && *value ? *value : "";
}

// Releases in reverse order of initialise, and each step is guarded, so it can be called from any
// failure point in initialise with a half-built state. The final reset also clears initialised.
void release_everything() {
    CurlFunctions &f = g_client.curl;
    if (g_client.share) f.share_cleanup(g_client.share);
    if (g_client.multi) f.multi_cleanup(g_client.multi);
    if (g_client.global_ok) f.global_cleanup();
    velmora::net::unload_curl_library(g_client.library);
    g_client = ClientState{};
}

// Returns true at once after the first success. Any failure releases what was built and returns
// false, so the next request retries everything. With devid "dev", gameid "game", version "1.2" on
// Linux, the agent is "Velmora-dev-game/1.2 (Linux)".
bool initialise() {
    if (g_client.initialised) return true;
    g_client.library = velmora::net::load_curl_library(kLibraryName, &g_client.curl);
    if (!g_client.library) return false;
    CurlFunctions &f = g_client.curl;

    const char *format = "Velmora-%s-%s/%s (%s)";
    char *agent = nullptr;
    // Failure shows either as a negative return or as agent left null, and both are treated as out
    // of memory.
    if (SDL_asprintf(&agent, format, cvar_text("game_metadata.devid"),
                     cvar_text("game_metadata.gameid"), cvar_text("game_metadata.version"),
                     SDL_GetPlatform()) < 0 ||
        !agent) {
        log_error(kSubsystem, "Out of memory!");
        release_everything();
        return false;
    }
    g_client.user_agent = agent;
    SDL_free(agent);
    log_debug(kSubsystem, "User agent: '%s'", g_client.user_agent.c_str());

    const CURLcode rc = f.global_init(CURL_GLOBAL_ALL);
    if (rc != CURLE_OK) {
        log_error(kSubsystem, "Failed to initialize libcurl at all! (%d)", static_cast<int>(rc));
        release_everything();
        return false;
    }
    g_client.global_ok = true;
    g_client.multi = f.multi_init();
    if (!g_client.multi) {
        log_error(kSubsystem, "Failed to initialize libcurl multi handle!");
        release_everything();
        return false;
    }
    g_client.share = f.share_init();
    if (!g_client.share) {
        log_error(kSubsystem, "Failed to initialize libcurl share handle!");
        release_everything();
        return false;
    }
    // The share handle spreads cookies, the DNS cache and TLS sessions across all transfers. A
    // cookie stored from one response therefore goes out with later requests, and lookups and
    // sessions are reused.
    f.share_setopt(g_client.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    f.share_setopt(g_client.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    f.share_setopt(g_client.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    log_debug(kSubsystem, "Compiled against libcurl %s", LIBCURL_VERSION);
    const curl_version_info_data *info = f.version_info(CURLVERSION_NOW);
    log_debug(kSubsystem, "Linked against libcurl %s", info && info->version ? info->version : "?");
    // Set only after every handle exists. http_tick checks this flag before touching the multi
    // handle.
    g_client.initialised = true;
    return true;
}

// Resets what the callbacks and http_tick write into the record. A reused record thus shows
// neither the previous transfer's done flag and status nor stale data or key pointers.
void clear_progress_and_data(http_request *r) {
    r->done = 0;
    r->response_code = 0;
    r->upload_so_far = r->upload_total = r->download_so_far = r->download_total = 0;
    r->data = nullptr;
    r->data_length = 0;
    r->key = nullptr;
    r->key_length = 0;
}

// Items owned by the client: released and cleared when the transfer ends.
void release_transfer(http_request *r) {
    CurlFunctions &f = g_client.curl;
    // erase returns 1 only while the record is in running, so the handle is detached from the
    // multi before easy_cleanup frees it. The erase also makes http_tick ignore any later message
    // for it.
    if (r->transfer) {
        if (g_client.running.erase(r)) f.multi_remove_handle(g_client.multi, r->transfer);
        f.easy_cleanup(static_cast<CURL *>(r->transfer));
    }
    if (r->header_list) f.slist_free_all(static_cast<curl_slist *>(r->header_list));
    if (r->form) f.formfree(static_cast<curl_httppost *>(r->form));
    SDL_free(r->body);
    if (r->upload_file) PHYSFS_close(static_cast<PHYSFS_File *>(r->upload_file));
    // Nulling every owned pointer makes a second call do nothing for these items.
    r->upload_file = r->transfer = r->header_list = r->form = nullptr;
    r->body = nullptr;
    r->body_length = 0;
}

// Used once start_request has begun filling the record. It frees what was attached, marks the
// record done with -1 and returns 0 like the early refusals. No done_callback runs, so the caller
// learns of the failure only from the return value and these fields.
int fail_started(http_request *r) {
    release_transfer(r);
    r->done = 1;
    r->response_code = -1;
    return 0;
}

// ---- libcurl callbacks (all inside http_tick) ------------------------------------------

size_t on_header(char *buffer, size_t size, size_t count, void *user) {
    // Runs once per received header line, the status line included. The response code is read from
    // the transfer only on the first call of a transfer; http_tick writes the final code at
    // completion.
    auto *r = static_cast<http_request *>(user);
    // The line is not NUL-terminated, so its view is built from size * count bytes.
    const size_t total = size * count;
    if (r->response_code == 0) {
        long code = 0;
        g_client.curl.easy_getinfo(r->transfer, CURLINFO_RESPONSE_CODE, &code);
        r->response_code = static_cast<int32_t>(code);
        log_spam(kSubsystem, "[%p] Set http response code to %d", static_cast<void *>(r),
                 r->response_code);
    }
    velmora::net::ResponseHeader h =
        velmora::net::split_response_header(std::string_view(buffer, total));
    // A credential value is printed as "(hidden)" in both log lines, but header_callback still
    // receives the real value.
    const bool hidden = velmora::net::is_credential_header(h.name);
    const char *shown = hidden ? "(hidden)" : h.value.c_str();
    log_spam(kSubsystem, "[%p] HEADER key='%s' value='%s'", static_cast<void *>(r), h.name.c_str(),
             shown);
    // The blank line that ends a header block trims to "" and splits into two empty strings. It is
    // consumed here without calling header_callback.
    if (h.name.empty() && h.value.empty()) return total;
    // The strings are kept in globals so that key and data stay valid after this function returns,
    // until the next header line overwrites them. For example, "Content-Type: text/html\r\n" gives
    // key "Content-Type" and data "text/html".
    g_key = std::move(h.name);
    g_value = std::move(h.value);
    r->key = g_key.c_str();
    r->key_length = g_key.size();
    r->data = g_value.c_str();
    r->data_length = g_value.size();
    log_debug(kSubsystem, "[%p] Response header: '%s: %s'", static_cast<void *>(r), r->key, shown);
    // Returning 0, fewer bytes than were given, makes libcurl abort the transfer. http_tick then
    // completes it with response code -1.
    if (r->header_callback && !r->header_callback(r)) {
        log_error(kSubsystem, "[%p] Callback abort!", static_cast<void *>(r));
        return 0;
    }
    return total;
}

// The buffer is libcurl's and valid only during this call. Clearing key lets data_callback tell a
// body chunk from a header.
size_t on_data(char *buffer, size_t size, size_t count, void *user) {
    auto *r = static_cast<http_request *>(user);
    const size_t total = size * count;
    r->data = buffer;
    r->data_length = total;
    r->key = nullptr;
    r->key_length = 0;
    log_spam(kSubsystem, "[%p] Response data, %d bytes more", static_cast<void *>(r),
             static_cast<int>(total));
    // As in on_header, a callback returning 0 aborts the transfer, which then ends with response
    // code -1.
    if (r->data_callback && !r->data_callback(r)) {
        log_error(kSubsystem, "[%p] Callback abort!", static_cast<void *>(r));
        return 0;
    }
    return total;
}

// Runs because CURLOPT_NOPROGRESS is set to 0. It copies the byte counts into the record so the
// game can poll them, and returning 0 lets the transfer continue.
int on_progress(void *user, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                curl_off_t ul_now) {
    auto *r = static_cast<http_request *>(user);
    log_spam(kSubsystem, "[%p] PROGRESS: ul=%lld/%lld dl=%lld/%lld", static_cast<void *>(r),
             static_cast<long long>(ul_now), static_cast<long long>(ul_total),
             static_cast<long long>(dl_now), static_cast<long long>(dl_total));
    r->upload_so_far = static_cast<int32_t>(ul_now);
    r->upload_total = static_cast<int32_t>(ul_total);
    r->download_so_far = static_cast<int32_t>(dl_now);
    r->download_total = static_cast<int32_t>(dl_total);
    return 0;
}

// For PUT, libcurl pulls the upload from the PhysFS file. Returning 0 at end of file ends the
// body, and a read error returns CURL_READFUNC_ABORT, which fails the transfer.
size_t on_read(char *buffer, size_t size, size_t count, void *user) {
    auto *r = static_cast<http_request *>(user);
    const PHYSFS_sint64 n =
        PHYSFS_readBytes(static_cast<PHYSFS_File *>(r->upload_file), buffer, size * count);
    if (n < 0) {
        log_error(kSubsystem, "[%p] file read error on upload: %s", static_cast<void *>(r),
                  PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(n);
}

// Receives libcurl's trace because CURLOPT_VERBOSE is on. The filter check first skips all the
// work below whenever spam-level HTTP logging is off.
int on_debug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
    if (log_should_be_filtered(kSubsystem, LOG_LEVEL_SPAM)) return 0;
    static const char *const kNames[] = {"TEXT",     "HEADER_IN",   "HEADER_OUT",  "DATA_IN",
                                         "DATA_OUT", "SSL_DATA_IN", "SSL_DATA_OUT"};
    // kNames is indexed by the curl_infotype value, so its order must follow the enum from
    // CURLINFO_TEXT to CURLINFO_SSL_DATA_OUT.
    const char *name = type >= 0 && type <= CURLINFO_SSL_DATA_OUT ? kNames[type] : "???";
    // Text and header blocks are logged with trailing whitespace trimmed and credential values
    // hidden line by line. Data blocks are logged only by their size.
    if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT) {
        std::string_view text(data, size);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '\t')) {
            text.remove_suffix(1);
        }
        std::string shown = velmora::net::headers_for_log(text);
        // The cookie engine reports the cookies it stores in plain text.
        if (type == CURLINFO_TEXT && SDL_strcasestr(shown.c_str(), "cookie")) shown = "(hidden)";
        if (shown.empty()) {
            log_spam(kSubsystem, "[%p] CURLINFO_%s", user, name);
        } else {
            log_spam(kSubsystem, "[%p] CURLINFO_%s: '%s'", user, name, shown.c_str());
        }
    } else {
        log_spam(kSubsystem, "[%p] CURLINFO_%s: (%lld bytes)", user, name,
                 static_cast<long long>(size));
    }
    return 0;
}

// Only http and https, for the first URL and for every redirect. The string options
// exist since libcurl 7.85; older libraries take the bit masks.
void restrict_protocols(CURL *transfer) {
    CurlFunctions &f = g_client.curl;
    // A result other than CURLE_OK from the string option triggers the fallback to the bit mask.
    if (f.easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        f.easy_setopt(transfer, CURLOPT_PROTOCOLS,
                      static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    }
    if (f.easy_setopt(transfer, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        f.easy_setopt(transfer, CURLOPT_REDIR_PROTOCOLS,
                      static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    }
}

// Encodes the fields as application/x-www-form-urlencoded. Letters, digits and "-._~" stay as they
// are, a space becomes '+', and any other byte becomes %XX in uppercase hex. For example, {"name",
// "a b&c", null} gives "name=a+b%26c", and {"x", "1", "y", "2", null} gives "x=1&y=2".
std::string url_encode_fields(const char **fields) {
    static const char kHex[] = "0123456789ABCDEF";
    auto encode = [](std::string *out, const char *text) {
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
            const unsigned char c = *p;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~') {
                *out += static_cast<char>(c);
            } else if (c == ' ') {
                *out += '+';
            } else {
                *out += '%';
                *out += kHex[c >> 4];
                *out += kHex[c & 15];
            }
        }
    };
    std::string body;
    // A null fields array gives an empty body.
    for (size_t i = 0; fields && fields[i]; i += 2) {
        if (!body.empty()) body += '&';
        encode(&body, fields[i]);
        body += '=';
        encode(&body, fields[i + 1] ? fields[i + 1] : "");
        if (!fields[i + 1]) break;  // a pair without value is sent empty and ends the list
    }
    return body;
}

// Leading blanks are skipped because request_content_type returns the text right after the colon.
// Case is ignored, and anything after the first 19 characters is ignored too, so "
// Multipart/Form-Data; boundary=x" matches.
bool content_type_is_multipart(const std::string &type) {
    size_t start = type.find_first_not_of(" \t");
    return start != std::string::npos &&
           SDL_strncasecmp(type.c_str() + start, "multipart/form-data", 19) == 0;
}

// Carries the one input each kind needs; GET and HEAD pass it empty.
struct KindData {
    const char **fields = nullptr;
    const char *body = nullptr;
    size_t body_length = 0;
    const char *path = nullptr;
};

// Returns 1 only once the handle is in the multi and the record is in running. Later progress and
// the result reach the record only through the callbacks and http_tick.
int start_request(int kind, const char *url, const char **headers, http_request *r,
                  const KindData &in) {
    const std::string shown_url = url ? velmora::net::url_for_log(url) : std::string("(null)");
    log_info(kSubsystem, "[%p] Starting HTTP %s for '%s'", static_cast<void *>(r), kind_label(kind),
             shown_url.c_str());
    ignore_sigpipe();
    if (!r) {
        log_error(kSubsystem, "[%p] callback struct is NULL.", static_cast<void *>(r));
        return 0;
    }
    // Each refusal up to initialise returns before libcurl is loaded, and leaves the record
    // untouched.
    if (!url) {
        log_error(kSubsystem, "[%p] Bogus URL requested.", static_cast<void *>(r));
        return 0;
    }
    if (!velmora::net::url_scheme_allowed(url)) {
        log_error(kSubsystem, "[%p] Refusing '%s': only http and https URLs are fetched.",
                  static_cast<void *>(r), shown_url.c_str());
        return 0;
    }
    // A CR, LF or NUL inside one header line would split it into further request lines, so the
    // whole request is refused.
    for (size_t i = 0; headers && headers[i]; ++i) {
        if (!velmora::net::request_header_is_safe(headers[i])) {
            log_error(kSubsystem, "[%p] Refusing a request header with a line break.",
                      static_cast<void *>(r));
            return 0;
        }
    }
    if (!initialise()) return 0;
    CurlFunctions &f = g_client.curl;

    // From here on, every failure goes through fail_started, so resources already attached to the
    // record get freed.
    clear_progress_and_data(r);
    r->kind = kind;

    bool caller_type = false;
    // When the caller gives no Content-Type line, one is added with the default: url-encoded for
    // forms and octet-stream otherwise, which includes GET, HEAD and PUT.
    const std::string type =
        velmora::net::request_content_type(headers, kind == HTTP_REQUEST_POST_FORM, &caller_type);
    const bool multipart = kind == HTTP_REQUEST_POST_FORM && content_type_is_multipart(type);
    curl_slist *list = nullptr;
    bool list_ok = true;
    for (size_t i = 0; headers && headers[i]; ++i) {
        log_debug(kSubsystem, "[%p] Request header: '%s'", static_cast<void *>(r),
                  velmora::net::header_for_log(headers[i]).c_str());
        // A multipart form's Content-Type line is libcurl's, with the boundary in it.
        if (multipart && SDL_strncasecmp(headers[i], "Content-Type:", 13) == 0) continue;
        // If an append fails, list keeps the old list so it can still be freed, and list_ok makes
        // the request fail instead of going out with a header missing.
        curl_slist *grown = f.slist_append(list, headers[i]);
        if (!grown) list_ok = false;
        list = grown ? grown : list;
    }
    log_debug(kSubsystem, "[%p] Request mimetype: '%s'", static_cast<void *>(r), type.c_str());
    if (!caller_type && !multipart) {
        const std::string line = "Content-Type: " + type;
        curl_slist *grown = f.slist_append(list, line.c_str());
        if (!grown) list_ok = false;
        list = grown ? grown : list;
    }
    // Stored before easy_init, so fail_started frees the list on every later failure.
    r->header_list = list;

    CURL *transfer = list_ok ? f.easy_init() : nullptr;
    if (!transfer) {
        log_error(kSubsystem, "[%p] curl_easy_init() failed! Out of memory?",
                  static_cast<void *>(r));
        return fail_started(r);
    }
    r->transfer = transfer;
    f.easy_setopt(transfer, CURLOPT_VERBOSE, 1L);
    f.easy_setopt(transfer, CURLOPT_DEBUGFUNCTION, on_debug);
    f.easy_setopt(transfer, CURLOPT_DEBUGDATA, r);
    f.easy_setopt(transfer, CURLOPT_SHARE, g_client.share);
    f.easy_setopt(transfer, CURLOPT_URL, url);
    f.easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L);
    restrict_protocols(transfer);

    // An empty "Expect:" line stops libcurl from sending "Expect: 100-continue" and waiting before
    // the body. The record's list is replaced only on success, so the old list is still freed on
    // failure.
    auto add_expect = [&]() {
        curl_slist *grown = f.slist_append(static_cast<curl_slist *>(r->header_list), "Expect:");
        if (!grown) return false;
        r->header_list = grown;
        return true;
    };
    switch (kind) {
        case HTTP_REQUEST_GET:
            f.easy_setopt(transfer, CURLOPT_HTTPGET, 1L);
            break;
        case HTTP_REQUEST_HEAD:
            f.easy_setopt(transfer, CURLOPT_NOBODY, 1L);
            break;
        case HTTP_REQUEST_POST_FORM: {
            if (!add_expect()) {
                log_error(kSubsystem, "Out of memory!");
                return fail_started(r);
            }
            if (multipart) {
                curl_httppost *first = nullptr, *last = nullptr;
                for (size_t i = 0; in.fields && in.fields[i]; i += 2) {
                    const char *value = in.fields[i + 1] ? in.fields[i + 1] : "";
                    // The COPY options make libcurl copy the name and value, so the caller's
                    // fields need not outlive this call.
                    if (f.formadd(&first, &last, CURLFORM_COPYNAME, in.fields[i],
                                  CURLFORM_COPYCONTENTS, value, CURLFORM_END) != CURL_FORMADD_OK) {
                        // r->form is not yet set, so the partly built form has to be freed here.
                        if (first) f.formfree(first);
                        log_error(kSubsystem, "Out of memory!");
                        return fail_started(r);
                    }
                    // As in url_encode_fields, a null value sends the field empty and ends the
                    // list.
                    if (!in.fields[i + 1]) break;
                }
                r->form = first;
                f.easy_setopt(transfer, CURLOPT_HTTPPOST, first);
            } else {
                // The fields go in the form the Content-Type announces.
                const std::string encoded = url_encode_fields(in.fields);
                // Copied into a buffer the record owns, because CURLOPT_POSTFIELDS does not copy
                // the data. release_transfer frees it after the transfer ends.
                r->body = static_cast<char *>(SDL_malloc(encoded.size() + 1));
                if (!r->body) {
                    log_error(kSubsystem, "Out of memory!");
                    return fail_started(r);
                }
                std::memcpy(r->body, encoded.c_str(), encoded.size() + 1);
                r->body_length = encoded.size();
                f.easy_setopt(transfer, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(r->body_length));
                f.easy_setopt(transfer, CURLOPT_POSTFIELDS, r->body);
            }
            break;
        }
        case HTTP_REQUEST_POST_BODY: {
            if (!add_expect()) {
                log_error(kSubsystem, "Out of memory!");
                return fail_started(r);
            }
            // The extra byte holds a terminator, so even an empty body has a buffer. With
            // body_length 0, this gives a 1-byte buffer "" and POSTFIELDSIZE 0.
            r->body = static_cast<char *>(SDL_malloc(in.body_length + 1));
            if (!r->body) {
                log_error(kSubsystem, "Out of memory!");
                return fail_started(r);
            }
            if (in.body_length) std::memcpy(r->body, in.body, in.body_length);
            r->body[in.body_length] = '\0';
            r->body_length = in.body_length;
            f.easy_setopt(transfer, CURLOPT_CUSTOMREQUEST, "POST");
            // Passing the size explicitly means bytes after an embedded NUL are still sent.
            f.easy_setopt(transfer, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(r->body_length));
            f.easy_setopt(transfer, CURLOPT_POSTFIELDS, r->body);
            break;
        }
        case HTTP_REQUEST_PUT: {
            PHYSFS_File *file = in.path ? PHYSFS_openRead(in.path) : nullptr;
            if (!file) {
                log_error(kSubsystem, "[%p] Failed to open '%s' for read: %s",
                          static_cast<void *>(r), in.path ? in.path : "(null)",
                          PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
                return fail_started(r);
            }
            r->upload_file = file;
            f.easy_setopt(transfer, CURLOPT_UPLOAD, 1L);
            f.easy_setopt(transfer, CURLOPT_READFUNCTION, on_read);
            f.easy_setopt(transfer, CURLOPT_READDATA, r);
            // An unknown length, reported as negative, is announced as 0.
            const PHYSFS_sint64 length = PHYSFS_fileLength(file);
            f.easy_setopt(transfer, CURLOPT_INFILESIZE_LARGE,
                          static_cast<curl_off_t>(length < 0 ? 0 : length));
            break;
        }
        default:
            break;
    }

    // Set only after the switch, because add_expect may have replaced the list pointer.
    f.easy_setopt(transfer, CURLOPT_HTTPHEADER, r->header_list);
    f.easy_setopt(transfer, CURLOPT_WRITEFUNCTION, on_data);
    f.easy_setopt(transfer, CURLOPT_WRITEDATA, r);
    f.easy_setopt(transfer, CURLOPT_NOPROGRESS, 0L);
    f.easy_setopt(transfer, CURLOPT_XFERINFOFUNCTION, on_progress);
    f.easy_setopt(transfer, CURLOPT_XFERINFODATA, r);
    f.easy_setopt(transfer, CURLOPT_HEADERFUNCTION, on_header);
    f.easy_setopt(transfer, CURLOPT_HEADERDATA, r);
    // The agent string lives in g_client until release_everything, which http_quit runs only after
    // releasing every transfer.
    f.easy_setopt(transfer, CURLOPT_USERAGENT, g_client.user_agent.c_str());
    f.easy_setopt(transfer, CURLOPT_FOLLOWLOCATION, 1L);
    // Without a limit a redirect loop would never complete.
    f.easy_setopt(transfer, CURLOPT_MAXREDIRS, kMaxRedirects);
    f.easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
    // With the value 2, the host name must match the server's certificate.
    f.easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
    // Lets http_tick map a finished easy handle back to its record.
    f.easy_setopt(transfer, CURLOPT_PRIVATE, r);
    // If this fails, the record is not yet in running, so release_transfer frees the handle
    // without detaching it.
    const CURLMcode added = f.multi_add_handle(g_client.multi, transfer);
    if (added != CURLM_OK) {
        log_error(kSubsystem, "[%p] Couldn't start the transfer (libcurl multi error %d).",
                  static_cast<void *>(r), static_cast<int>(added));
        return fail_started(r);
    }
    g_client.running.insert(r);
    return 1;
}

}  // namespace

extern "C" {

// The public entry points are thin wrappers; each fills only the KindData field its kind uses.
int http_get(const char *url, const char **headers, http_request *request) {
    return start_request(HTTP_REQUEST_GET, url, headers, request, KindData{});
}

int http_head(const char *url, const char **headers, http_request *request) {
    return start_request(HTTP_REQUEST_HEAD, url, headers, request, KindData{});
}

int http_post(const char *url, const char **headers, const char **fields, http_request *request) {
    KindData in;
    in.fields = fields;
    return start_request(HTTP_REQUEST_POST_FORM, url, headers, request, in);
}

int http_post_body(const char *url, const char **headers, const char *body, size_t body_length,
                   http_request *request) {
    KindData in;
    in.body = body;
    // A null body forces the length to 0, so start_request never copies from a null pointer.
    in.body_length = body ? body_length : 0;
    return start_request(HTTP_REQUEST_POST_BODY, url, headers, request, in);
}

int http_put(const char *url, const char **headers, const char *path, http_request *request) {
    KindData in;
    in.path = path;
    return start_request(HTTP_REQUEST_PUT, url, headers, request, in);
}

// multi_perform advances every transfer and runs the header, data, progress and read callbacks
// inside this call. The loop below then drains the completion messages.
void http_tick(void) {
    if (!g_client.initialised) return;
    CurlFunctions &f = g_client.curl;
    int still_running = 0;
    f.multi_perform(g_client.multi, &still_running);
    int queued = 0;
    while (CURLMsg *msg = f.multi_info_read(g_client.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL *transfer = msg->easy_handle;
        const CURLcode result = msg->data.result;
        char *private_data = nullptr;
        f.easy_getinfo(transfer, CURLINFO_PRIVATE, &private_data);
        auto *r = reinterpret_cast<http_request *>(private_data);
        // Messages for records no longer in running are skipped.
        if (!r || !g_client.running.count(r)) continue;
        log_spam(kSubsystem, "[%p] Curl handle is done! (%s)", static_cast<void *>(r),
                 f.easy_strerror(result));
        r->done = 1;
        // These pointed into libcurl's buffer or into g_key and g_value, which are not valid for
        // the done callback.
        r->data = nullptr;
        r->data_length = 0;
        r->key = nullptr;
        r->key_length = 0;
        long code = -1;
        // A failed transfer reports -1 whatever status arrived. For example, an abort from
        // data_callback after a 200 status line still ends with -1.
        if (result == CURLE_OK) f.easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &code);
        r->response_code = result == CURLE_OK ? static_cast<int32_t>(code) : -1;
        // Released before done_callback, so the callback may start a new request with the same
        // record.
        release_transfer(r);
        log_info(kSubsystem, "[%p] Response complete! (response code: %d)", static_cast<void *>(r),
                 r->response_code);
        // The callback may free the record or start new transfers: r is not touched after.
        if (r->done_callback) r->done_callback(r);
    }
}

// Does nothing if the library was never loaded. Each pass removes begin() from running through
// release_transfer, so the loop ends when the set is empty.
void http_quit(void) {
    if (!g_client.library) return;
    // Transfers still running never get their completion callback.
    while (!g_client.running.empty()) release_transfer(*g_client.running.begin());
    // Releases the handles and library and resets the state, so a request after shutdown would
    // initialise the client again.
    release_everything();
}

}  // extern "C"
