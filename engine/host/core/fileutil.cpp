/*
 * File helpers over PhysicsFS and the disk. Whole files are read into SDL_malloc buffers with a
 * terminating NUL, or written and appended in the PhysicsFS write folder. Writes, renames and
 * deletes under an explicit root take two checks before touching the disk: a lexical check
 * (stays_under_root), then velmora::confine_below on the resolved root, which judges symbolic
 * links. Whole-file writes under a root go through a temporary file and a rename. Text helpers
 * split a loaded file into lines in place and cut "key = value" lines. Failures return 0 or null,
 * and the PhysicsFS error code is set on most paths, with errno translated by record_os_error.
 */
#include "host/core/fileutil.h"

#include <SDL.h>
#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/core/confined_path.h"
#include "host/core/log.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Makes the parent folder first: for "saves/slot1.dat" it calls PHYSFS_mkdir("saves"). A path
// whose only slash is its first character makes no folder. The close result also counts, since
// buffered bytes may only reach the disk there.
int store_in_write_dir(const char *path, const void *data, size_t len, bool append) {
    if (!path) {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (const char *slash = std::strrchr(path, '/'); slash && slash != path) {
        char *dir = SDL_strdup(path);
        if (!dir) return 0;
        dir[slash - path] = '\0';
        PHYSFS_mkdir(dir);  // may already exist; a real failure shows up at the open below
        SDL_free(dir);
    }

    PHYSFS_File *file = append ? PHYSFS_openAppend(path) : PHYSFS_openWrite(path);
    if (!file) return 0;
    bool ok = true;
    // With len 0 nothing is written, but the file is still created, or truncated when not
    // appending.
    if (len > 0) ok = PHYSFS_writeBytes(file, data, len) == static_cast<PHYSFS_sint64>(len);
    if (!PHYSFS_close(file)) ok = false;
    return ok ? 1 : 0;
}

// Maps errno to the closest PhysicsFS code so callers read every failure through
// PHYSFS_getLastErrorCode; an errno not listed becomes PHYSFS_ERR_OS_ERROR.
void record_os_error(int err) {
    PHYSFS_ErrorCode code = PHYSFS_ERR_OS_ERROR;
    switch (err) {
        case EACCES:
        case EPERM:
            code = PHYSFS_ERR_PERMISSION;
            break;
        case ENOENT:
            code = PHYSFS_ERR_NOT_FOUND;
            break;
        case ENOSPC:
            code = PHYSFS_ERR_NO_SPACE;
            break;
        case EROFS:
            code = PHYSFS_ERR_READ_ONLY;
            break;
        case ENOMEM:
            code = PHYSFS_ERR_OUT_OF_MEMORY;
            break;
        case ENAMETOOLONG:
            code = PHYSFS_ERR_BAD_FILENAME;
            break;
        case EISDIR:
        case ENOTDIR:
            code = PHYSFS_ERR_NOT_A_FILE;
            break;
        case ENOTEMPTY:
            code = PHYSFS_ERR_DIR_NOT_EMPTY;
            break;
        case EBUSY:
            code = PHYSFS_ERR_BUSY;
            break;
        case ELOOP:
            code = PHYSFS_ERR_SYMLINK_LOOP;
            break;
        default:
            break;
    }
    PHYSFS_setErrorCode(code);
}

// The explicit-root writers serve game code (file writes, screenshots) that names paths
// relative to the game's folder. An absolute path or a ".." component would let that
// code write anywhere the user can, so such paths are refused.
bool stays_under_root(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // Runs while start <= size so the part after the last slash is checked too. "a/../b" is
    // refused at its second part, while "a/..b" and "a//b" pass, since only a part equal to ".."
    // counts. Once end reaches size, start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The root folder itself is the engine's (the game folder, the base folder): it is made
// when missing, and resolved once so that links inside it can be judged.
std::string make_and_resolve_root(const char *root) {
    std::string dirs = root;
    // Cuts the string at each slash in turn to make every ancestor: for "/home/u/game" it makes
    // "/home", then "/home/u", then the full path. Starting at 1 skips the leading slash, which
    // would give an empty name. Errors other than EEXIST are recorded but do not stop the walk; an
    // empty result from resolved_path is what callers treat as failure.
    for (size_t i = 1; i < dirs.size(); ++i) {
        if (dirs[i] != '/') continue;
        dirs[i] = '\0';
        if (mkdir(dirs.c_str(), 0700) != 0 && errno != EEXIST) record_os_error(errno);
        dirs[i] = '/';
    }
    if (mkdir(root, 0700) != 0 && errno != EEXIST) record_os_error(errno);
    return velmora::resolved_path(root);
}

void refuse_link_outside(const char *verb, const char *path, const char *root) {
    log_error("Engine", "Refusing to %s '%s': a symbolic link on its way leads outside '%s'", verb,
              path, root);
    PHYSFS_setErrorCode(PHYSFS_ERR_SYMLINK_FORBIDDEN);
}

// write may write fewer bytes than asked, so it loops until all are written. EINTR retries the
// call, and a return of 0 counts as failure so the loop cannot spin forever.
bool write_all(int fd, const void *data, size_t len) {
    const char *at = static_cast<const char *>(data);
    while (len > 0) {
        const ssize_t n = write(fd, at, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// A whole-file write goes to a new file beside the target, which then replaces the target
// in one rename: a crash or a full disk midway leaves the old file whole (a save, a replay,
// a backup), never half of each. The new file keeps the old one's permissions.
int replace_file(const std::string &target, const void *data, size_t len) {
    // The pid keeps names apart across processes, and the atomic counter keeps them apart across
    // threads. "saves/slot.dat" gives "saves/.slot.dat.tmp<pid>.<n>". Without a slash, rfind gives
    // npos, and npos + 1 wraps to 0, so "slot.dat" gives ".slot.dat.tmp<pid>.<n>".
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string prefix = target.substr(0, slash + 1) + "." + target.substr(slash + 1) +
                               ".tmp" + std::to_string(getpid()) + ".";
    std::string temp;
    int fd = -1;
    // O_EXCL: never an existing file, never through a link; the umask applies as it would
    // to the file itself.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = prefix + std::to_string(counter++);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash (EEXIST) tries the next counter value, up to 8 names; any other open
        // error stops at once.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        record_os_error(errno);
        return 0;
    }
    bool ok = write_all(fd, data, len);
    struct stat old_file;
    // Permissions are copied only when the target already exists; a new target keeps 0666 less the
    // umask. The 07777 mask keeps the permission bits and drops the file-type bits.
    if (ok && stat(target.c_str(), &old_file) == 0) ok = fchmod(fd, old_file.st_mode & 07777) == 0;
    if (!ok) record_os_error(errno);
    // A close error is recorded only when nothing failed before, so the first errno is the one
    // kept.
    if (close(fd) != 0 && ok) {
        record_os_error(errno);
        ok = false;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        record_os_error(errno);
        ok = false;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) unlink(temp.c_str());
    return ok ? 1 : 0;
}

// Order: lexical check, then making and resolving the root, then confining the full path, then
// writing. The link check needs the resolved root, so it cannot run first.
int store_under_root(const char *root, const char *path, const void *data, size_t len,
                     bool append) {
    if (!root || !path) {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (!stays_under_root(path)) {
        log_error("Engine",
                  "Refusing to write '%s': the path must be relative to '%s' and must not "
                  "contain '..'",
                  path, root);
        PHYSFS_setErrorCode(PHYSFS_ERR_BAD_FILENAME);
        return 0;
    }
    const std::string real_root = make_and_resolve_root(root);
    if (real_root.empty()) {
        record_os_error(errno);
        return 0;
    }
    const velmora::ConfinedPath target =
        velmora::confine_below(real_root, path, velmora::ConfineFor::writing);
    if (target.status == velmora::ConfinedPath::outside) {
        refuse_link_outside("write", path, root);
        return 0;
    }
    if (target.status == velmora::ConfinedPath::failed) {
        record_os_error(errno);
        return 0;
    }
    if (!append) return replace_file(target.path, data, len);
    // O_NOFOLLOW: the file was judged above; a link put in its place since is not followed.
    const int fd =
        open(target.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_APPEND, 0666);
    if (fd < 0) {
        record_os_error(errno);
        return 0;
    }
    bool ok = write_all(fd, data, len);
    if (!ok) record_os_error(errno);
    if (close(fd) != 0 && ok) {
        record_os_error(errno);
        ok = false;
    }
    return ok ? 1 : 0;
}

int rename_under_root(const char *root, const char *from, const char *to) {
    if (!root || !from || !to) {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (!stays_under_root(from) || !stays_under_root(to)) {
        log_error("Engine",
                  "Refusing to rename '%s' to '%s': both paths must be relative to '%s' and must "
                  "not contain '..'",
                  from, to, root);
        PHYSFS_setErrorCode(PHYSFS_ERR_BAD_FILENAME);
        return 0;
    }
    const std::string real_root = make_and_resolve_root(root);
    if (real_root.empty()) {
        record_os_error(errno);
        return 0;
    }
    // Both paths must pass. The target is only judged when the source is fine; otherwise target
    // copies the source's status, so one set of checks covers both paths.
    const velmora::ConfinedPath source =
        velmora::confine_below(real_root, from, velmora::ConfineFor::removing);
    const velmora::ConfinedPath target =
        source.status == velmora::ConfinedPath::ok
            ? velmora::confine_below(real_root, to, velmora::ConfineFor::writing)
            : source;
    if (target.status == velmora::ConfinedPath::outside) {
        // When the source passed, the link leading outside belongs to the target, so the message
        // names "to"; otherwise it names "from".
        refuse_link_outside("rename", source.status == velmora::ConfinedPath::ok ? to : from, root);
        return 0;
    }
    if (target.status == velmora::ConfinedPath::failed ||
        rename(source.path.c_str(), target.path.c_str()) != 0) {
        record_os_error(errno);
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

// Allocates one byte more than the file and puts a NUL there, so text callers can use the buffer
// as a C string; *out_len excludes that byte. An empty file gives a one-byte "" buffer rather than
// null. A short read gives null.
void *loadfile(const char *path, size_t *out_len) {
    if (out_len) *out_len = 0;
    if (!path) return nullptr;
    PHYSFS_File *file = PHYSFS_openRead(path);
    if (!file) return nullptr;

    const PHYSFS_sint64 size = PHYSFS_fileLength(file);
    if (size < 0) {
        PHYSFS_close(file);
        return nullptr;
    }
    auto *buffer = static_cast<char *>(SDL_malloc(static_cast<size_t>(size) + 1));
    if (!buffer) {
        SDL_OutOfMemory();
        PHYSFS_close(file);
        return nullptr;
    }
    const PHYSFS_sint64 got = size > 0 ? PHYSFS_readBytes(file, buffer, size) : 0;
    PHYSFS_close(file);
    if (got != size) {
        SDL_free(buffer);
        return nullptr;
    }
    buffer[size] = '\0';
    if (out_len) *out_len = static_cast<size_t>(size);
    return buffer;
}

int storefile(const char *path, const void *data, size_t len) {
    return store_in_write_dir(path, data, len, false);
}

int appendfile(const char *path, const void *data, size_t len) {
    return store_in_write_dir(path, data, len, true);
}

int storefile_write_override(const char *root, const char *path, const void *data, size_t len) {
    return store_under_root(root, path, data, len, false);
}

int appendfile_write_override(const char *root, const char *path, const void *data, size_t len) {
    return store_under_root(root, path, data, len, true);
}

int renamefile_write_override(const char *root, const char *from, const char *to) {
    return rename_under_root(root, from, to);
}

// Finds the mounted folder the search-path name comes from. If that mount is not a folder on disk,
// it is an archive and the delete is refused as read-only.
int deletefile(const char *path) {
    if (!path) {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return 0;
    }
    while (*path == '/') ++path;  // search-path names are relative, as PhysicsFS reads them
    const char *mount = PHYSFS_getRealDir(path);
    if (!mount) {
        const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
        // PHYSFS_getRealDir may fail without setting a code, so NOT_FOUND is set so the caller
        // always sees one.
        PHYSFS_setErrorCode(code == PHYSFS_ERR_OK ? PHYSFS_ERR_NOT_FOUND : code);
        return 0;
    }
    const std::string folder = mount;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);  // inside an archive
        return 0;
    }
    if (!stays_under_root(path)) {
        PHYSFS_setErrorCode(PHYSFS_ERR_BAD_FILENAME);
        return 0;
    }
    const std::string real_root = velmora::resolved_path(folder);
    const velmora::ConfinedPath target =
        real_root.empty() ? velmora::ConfinedPath{velmora::ConfinedPath::failed, {}}
                          : velmora::confine_below(real_root, path, velmora::ConfineFor::removing);
    if (target.status == velmora::ConfinedPath::outside) {
        refuse_link_outside("delete", path, folder.c_str());
        return 0;
    }
    // lstat rather than stat, so a link at the end of the path is itself removed, not what it
    // points to. A folder goes through rmdir, which fails unless it is empty.
    if (target.status == velmora::ConfinedPath::failed || lstat(target.path.c_str(), &st) != 0 ||
        (S_ISDIR(st.st_mode) ? rmdir(target.path.c_str()) : unlink(target.path.c_str())) != 0) {
        record_os_error(errno);
        return 0;
    }
    return 1;
}

// Returns -1 for a null path or one PHYSFS_stat cannot find.
int64_t lastmodtime(const char *path) {
    PHYSFS_Stat st;
    if (!path || !PHYSFS_stat(path, &st)) return -1;
    return st.modtime;
}

int path_exists(const char *path) { return path && PHYSFS_exists(path) ? 1 : 0; }

// Splits the loaded buffer in place: each line break becomes a NUL, and each entry points into the
// one buffer. lines[0] is the buffer itself, which is how free_split_textfile frees it. "\n", "\r"
// and "\r\n" each end one line. For "a\r\nb\n" (len 5), both bytes at 1 and 2 become NUL and
// lines[1] is text + 3 ("b"). The final '\n' adds lines[2] = text + 5, the empty string at the
// terminator, so count is 3. An empty file gives count 1 with lines[0] = "".
char **split_textfile_into_lines(const char *path, unsigned int *out_count) {
    if (out_count) *out_count = 0;
    size_t len = 0;
    auto *text = static_cast<char *>(loadfile(path, &len));
    if (!text) return nullptr;

    unsigned int count = 0;
    unsigned int capacity = 16;
    auto *lines = static_cast<char **>(SDL_malloc(capacity * sizeof(char *)));
    if (!lines) {
        SDL_free(text);
        return nullptr;
    }
    lines[count++] = text;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        if (text[i] == '\r' && i + 1 < len && text[i + 1] == '\n') text[i++] = '\0';
        text[i] = '\0';
        // Grows while one slot is still free, so the nullptr written after the loop always fits.
        if (count + 1 >= capacity) {
            capacity *= 2;
            auto *grown = static_cast<char **>(SDL_realloc(lines, capacity * sizeof(char *)));
            if (!grown) {
                SDL_free(lines);
                SDL_free(text);
                return nullptr;
            }
            lines = grown;
        }
        lines[count++] = text + i + 1;
    }
    lines[count] = nullptr;
    if (out_count) *out_count = count;
    return lines;
}

void free_split_textfile(char **lines) {
    if (!lines) return;
    SDL_free(lines[0]);
    SDL_free(lines);
}

// Cuts the line in place. Blank lines and lines starting with '#' or ';' return 1 with both
// outputs null. No '=', or '=' as the first non-blank character, returns 0. Only the first '='
// splits: "  speed = 3 " gives key "speed" and value "3", "a=b=c" gives "a" and "b=c", and "k="
// gives an empty value.
int split_key_value_string(char *line, char **out_key, char **out_value) {
    *out_key = nullptr;
    *out_value = nullptr;
    if (!line) return 0;
    while (is_space(*line)) ++line;
    if (*line == '\0' || *line == '#' || *line == ';') return 1;

    char *equals = std::strchr(line, '=');
    if (!equals || equals == line) return 0;

    char *key_end = equals;
    while (key_end > line && is_space(key_end[-1])) --key_end;
    *key_end = '\0';

    char *value = equals + 1;
    while (is_space(*value)) ++value;
    char *value_end = value + std::strlen(value);
    while (value_end > value && is_space(value_end[-1])) --value_end;
    *value_end = '\0';

    *out_key = line;
    *out_value = value;
    return 1;
}

// vsnprintf consumes a va_list, so the measuring pass and the writing pass each get their own
// copy. ap is left unread for the caller to va_end. The result is null if formatting fails or the
// two passes disagree in length.
char *vsprintf_alloc(const char *fmt, va_list ap) {
    va_list measure;
    va_copy(measure, ap);
    const int needed = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (needed < 0) return nullptr;

    auto *text = static_cast<char *>(SDL_malloc(static_cast<size_t>(needed) + 1));
    if (!text) {
        SDL_OutOfMemory();
        return nullptr;
    }
    va_list write;
    va_copy(write, ap);
    const int written = std::vsnprintf(text, static_cast<size_t>(needed) + 1, fmt, write);
    va_end(write);
    if (written != needed) {
        SDL_free(text);
        return nullptr;
    }
    return text;
}

char *sprintf_alloc(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char *text = vsprintf_alloc(fmt, ap);
    va_end(ap);
    return text;
}

}  // extern "C"
