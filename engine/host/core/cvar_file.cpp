// Reads "key = value" lines from a file in the virtual file system into cvars.
#include "host/core/cvar.h"
#include "host/core/fileutil.h"
#include "host/core/log.h"

extern "C" int load_cvars_from_file(const char *path) {
    unsigned int count = 0;
    char **lines = split_textfile_into_lines(path, &count);
    if (lines == nullptr) {
        return 0;  // a missing cvars file is normal and not reported
    }
    log_debug("Engine", "Loading cvars from file '%s' ...", path);
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int line_number = i + 1;
        char *key = nullptr;
        char *value = nullptr;
        if (!split_key_value_string(lines[i], &key, &value)) {
            log_warn("Engine", "%s: invalid data on line %u, ignored", path, line_number);
            continue;
        }
        if (key == nullptr) {
            continue;  // blank line or comment
        }
        log_debug("Engine", "File '%s' line %d setting cvar '%s' to '%s'", path,
                  static_cast<int>(line_number), key, value);
        cvar_set(key, value);  // a refusal (locked cvar) is logged by cvar_set itself
    }
    log_debug("Engine", "File '%s' complete", path);
    free_split_textfile(lines);
    return 1;
}
