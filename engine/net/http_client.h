#pragma once
// The asynchronous HTTP(S) client. The engine does not link an HTTP library: on the first
// request it loads the system's libcurl ("libcurl.so.4") and drives every transfer through
// one multi handle that http_tick advances once a frame on the simulation thread. Answers
// arrive through the callbacks of a caller-owned request record.
//
// Only http and https URLs are fetched (redirects included), and credential headers
// (Authorization, Cookie and their kin) never reach the log.
#include <cstddef>
#include <cstdint>

#include "net/http_client_steps.h"

extern "C" {

enum http_request_kind {
    HTTP_REQUEST_GET = 0,
    HTTP_REQUEST_POST_FORM = 1,
    HTTP_REQUEST_POST_BODY = 2,
    HTTP_REQUEST_PUT = 3,
    HTTP_REQUEST_HEAD = 4,
};

struct http_request;
// Returning 0 aborts the transfer (which then completes with response code -1).
typedef int (*http_request_callback)(struct http_request *request);
typedef void (*http_request_done_callback)(struct http_request *request);

// Allocated, zeroed and owned by the caller, who keeps it alive until the completion
// callback has run (or until http_quit, for transfers still running then).
struct http_request {
    void *user;
    http_request_callback header_callback;  // once per response header line
    http_request_callback data_callback;    // once per chunk of body data
    http_request_done_callback done_callback;
    int32_t done;           // 1 once the transfer ended
    int32_t response_code;  // the HTTP status, -1 when the transfer failed
    int32_t upload_so_far, upload_total, download_so_far, download_total;
    const char *data;  // the body chunk, or the header's value (NUL-terminated)
    size_t data_length;
    const char *key;  // the header's name (NUL-terminated); null during the data callback
    size_t key_length;
    int32_t kind;  // http_request_kind
    // The client's, released and cleared when the transfer ends.
    void *upload_file;
    void *transfer;
    void *header_list;
    void *form;
    char *body;
    size_t body_length;
};

// Each returns 1 when the transfer was started, else 0. `headers` is a null-terminated
// array of complete header lines (or null).
int http_get(const char *url, const char **headers, struct http_request *request);
int http_head(const char *url, const char **headers, struct http_request *request);
// `fields` alternates name, value, ... and ends with a null name.
int http_post(const char *url, const char **headers, const char **fields,
              struct http_request *request);
int http_post_body(const char *url, const char **headers, const char *body, size_t body_length,
                   struct http_request *request);
// Uploads a file of the virtual file system.
int http_put(const char *url, const char **headers, const char *path, struct http_request *request);
// http_tick and http_quit, the client's frame and shutdown steps.

// 1 and the machine's first non-loopback address as text (IPv4 preferred), or 0.
int network_get_local_address(char *out, size_t size);

}  // extern "C"
