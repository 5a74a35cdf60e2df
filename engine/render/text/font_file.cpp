#include "render/text/font_file.h"

#include <SDL.h>
#include <physfs.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora {
namespace {

// A file is the same file while its place in the search path, size and modification time
// are: a different game folder mounted later, or a font saved anew, is read again.
struct FileIdentity {
    std::string key;  // real directory or archive, then the path
    PHYSFS_sint64 size = -1;
    PHYSFS_sint64 modified = -1;
};

struct SharedCopy {
    PHYSFS_sint64 size = -1;
    PHYSFS_sint64 modified = -1;
    std::weak_ptr<const std::vector<unsigned char>> bytes;
};

struct FontFiles {
    std::mutex lock;
    std::unordered_map<std::string, SharedCopy> copies;
    std::vector<FontBytes> preloaded;
};

FontFiles &files() {
    static FontFiles instance;
    return instance;
}

bool identify(const char *path, FileIdentity *out) {
    const char *dir = PHYSFS_getRealDir(path);
    PHYSFS_Stat stat{};
    if (!dir || !PHYSFS_stat(path, &stat)) return false;
    out->key = std::string(dir) + '\n' + path;
    out->size = stat.filesize;
    out->modified = stat.modtime;
    return true;
}

FontBytes read_file(const char *path) {
    PHYSFS_File *file = PHYSFS_openRead(path);
    if (!file) {
        SDL_SetError("Couldn't load '%s': %s", path,
                     PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    bool ok = false;
    if (length >= 0) {
        bytes->resize(static_cast<size_t>(length));
        ok = PHYSFS_readBytes(file, bytes->data(), static_cast<PHYSFS_uint64>(length)) == length;
    }
    if (!ok)
        SDL_SetError("Couldn't load '%s': %s", path,
                     PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    PHYSFS_close(file);
    return ok ? FontBytes(std::move(bytes)) : nullptr;
}

}  // namespace

FontBytes font_file_read(const char *path) {
    if (!path) {
        SDL_SetError("Couldn't load '%s': %s", "(null)", "no path");
        return nullptr;
    }
    FontFiles &f = files();
    // Held while reading, so that two threads asking for one font read it once.
    std::lock_guard<std::mutex> guard(f.lock);
    FileIdentity id;
    const bool known = identify(path, &id);
    if (known) {
        auto found = f.copies.find(id.key);
        if (found != f.copies.end() && found->second.size == id.size &&
            found->second.modified == id.modified) {
            if (FontBytes bytes = found->second.bytes.lock()) return bytes;
        }
    }
    FontBytes bytes = read_file(path);
    if (bytes && known) {
        // Entries whose copies are gone are dropped as new ones come.
        std::erase_if(f.copies, [](const auto &entry) { return entry.second.bytes.expired(); });
        f.copies[id.key] = SharedCopy{id.size, id.modified, bytes};
    }
    return bytes;
}

}  // namespace velmora

extern "C" {

void font_file_preload(const char *path) {
    velmora::FontBytes bytes = velmora::font_file_read(path);
    if (!bytes) return;
    velmora::FontFiles &f = velmora::files();
    std::lock_guard<std::mutex> guard(f.lock);
    f.preloaded.push_back(std::move(bytes));
}

void font_file_quit(void) {
    velmora::FontFiles &f = velmora::files();
    std::lock_guard<std::mutex> guard(f.lock);
    f.preloaded.clear();
    f.copies.clear();
}

}  // extern "C"
