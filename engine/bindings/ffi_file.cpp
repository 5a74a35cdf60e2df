// FFI::File: files in the virtual file system and below the game and base directories.
#include <SDL.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <physfs.h>

#include "bindings/ffi.h"
#include "host/core/fileutil.h"
#include "host/ruby/ruby_host.h"

namespace {

// Falls back to an empty string when there is no host or the host has no base directory, so
// callers always get a C string they can pass on or wrap.
const char *base_dir() {
    ruby_host *host = ffi_host();
    return host && host->base_dir ? host->base_dir : "";
}

const char *game_dir() {
    ruby_host *host = ffi_host();
    return host && host->game_dir ? host->game_dir : "";
}

// The result of lastmodtime is handed to Ruby as an Integer unchanged, with no separate case for a
// missing path.
mrb_value file_mtime(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    return mrb_int_value(mrb, static_cast<mrb_int>(lastmodtime(path)));
}

mrb_value file_path_exists(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    return mrb_bool_value(path_exists(path) != 0);
}

// The String is built with an explicit length, so embedded zero bytes survive. The loaded buffer
// is released with SDL_free once it has been copied. nil means loadfile returned no data.
mrb_value file_read(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    size_t len = 0;
    void *data = loadfile(path, &len);
    if (!data) return mrb_nil_value();
    mrb_value text = mrb_str_new(mrb, static_cast<const char *>(data), static_cast<mrb_int>(len));
    SDL_free(data);
    return text;
}

using writer_fn = int (*)(const char *, const char *, const void *, size_t);

// "zs" takes the path as a C string but the data as pointer plus length, so binary data passes
// through whole. Any non-zero result from the writer becomes true.
mrb_value write_under(mrb_state *mrb, const char *root, writer_fn writer) {
    const char *path;
    const char *data;
    mrb_int len;
    mrb_get_args(mrb, "zs", &path, &data, &len);
    return mrb_bool_value(writer(root, path, data, static_cast<size_t>(len)) != 0);
}

// write and append resolve paths under the game directory; the _root variants below use the base
// directory with the same writers.
mrb_value file_write(mrb_state *mrb, mrb_value) {
    return write_under(mrb, game_dir(), storefile_write_override);
}
mrb_value file_append(mrb_state *mrb, mrb_value) {
    return write_under(mrb, game_dir(), appendfile_write_override);
}
mrb_value file_write_root(mrb_state *mrb, mrb_value) {
    return write_under(mrb, base_dir(), storefile_write_override);
}
mrb_value file_append_root(mrb_state *mrb, mrb_value) {
    return write_under(mrb, base_dir(), appendfile_write_override);
}

// Both names are taken relative to the base directory; there is no game-directory variant.
mrb_value file_rename_root(mrb_state *mrb, mrb_value) {
    const char *from;
    const char *to;
    mrb_get_args(mrb, "zz", &from, &to);
    return mrb_bool_value(renamefile_write_override(base_dir(), from, to) != 0);
}

mrb_value file_get_base_dir(mrb_state *mrb, mrb_value) { return mrb_str_new_cstr(mrb, base_dir()); }
mrb_value file_get_game_dir(mrb_state *mrb, mrb_value) { return mrb_str_new_cstr(mrb, game_dir()); }

// A null list from PHYSFS_enumerateFiles gives an empty Array, so an unreadable directory looks
// the same as an empty one.
mrb_value file_list(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    mrb_value result = mrb_ary_new(mrb);
    char **names = PHYSFS_enumerateFiles(path);
    if (!names) return result;
    // Copy the names into Ruby before anything can raise, then release the list.
    int arena = mrb_gc_arena_save(mrb);
    for (char **n = names; *n; ++n) {
        mrb_ary_push(mrb, result, mrb_str_new_cstr(mrb, *n));
        // Restoring the arena after each push stops it growing by one slot per name; each String
        // stays reachable through result.
        mrb_gc_arena_restore(mrb, arena);
    }
    PHYSFS_freeList(names);
    return result;
}

// Indexed by PhysFS error code minus one: code 1 gives "OTHER_ERROR", code 29 gives
// "APP_CALLBACK". The range check in file_delete depends on these 29 entries.
const char *const kPhysfsErrorNames[] = {
    "OTHER_ERROR",      "OUT_OF_MEMORY",    "NOT_INITIALIZED",  "IS_INITIALIZED",
    "ARGV0_IS_NULL",    "UNSUPPORTED",      "PAST_EOF",         "FILES_STILL_OPEN",
    "INVALID_ARGUMENT", "NOT_MOUNTED",      "NOT_FOUND",        "SYMLINK_FORBIDDEN",
    "NO_WRITE_DIR",     "OPEN_FOR_READING", "OPEN_FOR_WRITING", "NOT_A_FILE",
    "READ_ONLY",        "CORRUPT",          "SYMLINK_LOOP",     "IO",
    "PERMISSION",       "NO_SPACE",         "BAD_FILENAME",     "BUSY",
    "DIR_NOT_EMPTY",    "OS_ERROR",         "DUPLICATE",        "BAD_PASSWORD",
    "APP_CALLBACK",
};

mrb_value file_delete(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    // A non-zero result from deletefile means success, which the game sees as nil.
    if (deletefile(path)) return mrb_nil_value();
    int code = static_cast<int>(PHYSFS_getLastErrorCode());
    // Codes outside 1 to 29, including 0 when PhysFS recorded nothing, skip the table and reach
    // the generic error below.
    if (code >= 1 && code <= 29) {
        mrb_raisef(mrb, E_RUNTIME_ERROR, "Error occurred in delete_file: PHYSFS_ERR_%s",
                   kPhysfsErrorNames[code - 1]);
    }
    mrb_raise(mrb, E_RUNTIME_ERROR,
              "Unknown error occurred in delete_file. Let us know via the Velmora issue tracker.");
    // Reached by no path, since both raises above leave the function; it exists only because a
    // value must be returned.
    return mrb_nil_value();
}

// Takes "o" and checks the type itself, so a non-String raises this TypeError rather than being
// converted. nil when PhysFS cannot stat the path. The given String object is stored under :path
// as is.
mrb_value file_stat(mrb_state *mrb, mrb_value) {
    mrb_value path;
    mrb_get_args(mrb, "o", &path);
    if (!mrb_string_p(path)) mrb_raise(mrb, E_TYPE_ERROR, "path must be a String");
    PHYSFS_Stat st;
    if (!PHYSFS_stat(mrb_string_cstr(mrb, path), &st)) return mrb_nil_value();
    mrb_value h = mrb_hash_new(mrb);
    auto set = [&](const char *key, mrb_value v) {
        mrb_hash_set(mrb, h, mrb_symbol_value(mrb_intern_cstr(mrb, key)), v);
    };
    set("path", path);
    set("file_size", mrb_int_value(mrb, st.filesize));
    set("mod_time", mrb_int_value(mrb, st.modtime));
    set("create_time", mrb_int_value(mrb, st.createtime));
    set("access_time", mrb_int_value(mrb, st.accesstime));
    set("readonly", mrb_bool_value(st.readonly != 0));
    // Any file type other than regular, directory or symlink is reported as :other.
    const char *type = "other";
    if (st.filetype == PHYSFS_FILETYPE_REGULAR)
        type = "regular";
    else if (st.filetype == PHYSFS_FILETYPE_DIRECTORY)
        type = "directory";
    else if (st.filetype == PHYSFS_FILETYPE_SYMLINK)
        type = "symlink";
    set("file_type", mrb_symbol_value(mrb_intern_cstr(mrb, type)));
    return h;
}

}  // namespace

// mrb_define_class_under reopens FFI::File when it already exists, so load_image, defined from
// another init, ends up on the same class.
extern "C" void ffi_file_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *c = mrb_define_class_under(mrb, ffi, "File", mrb->object_class);
    mrb_define_method(mrb, c, "mtime", file_mtime, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "path_exists", file_path_exists, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "read", file_read, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "write", file_write, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, c, "append", file_append, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, c, "write_root", file_write_root, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, c, "append_root", file_append_root, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, c, "rename_root", file_rename_root, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, c, "get_base_dir", file_get_base_dir, MRB_ARGS_NONE());
    mrb_define_method(mrb, c, "get_game_dir", file_get_game_dir, MRB_ARGS_NONE());
    mrb_define_method(mrb, c, "list", file_list, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "delete", file_delete, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "stat", file_stat, MRB_ARGS_REQ(1));
}
