// FFI::FileWatch: the hot reload's change notification (velmora::FileWatch) as a Ruby
// object. The watcher lives as long as the object; the collector closes it.
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/data.h>

#include "bindings/ffi.h"
#include "host/package/file_watch.h"

namespace {

void free_watch(mrb_state *, void *pointer) { delete static_cast<velmora::FileWatch *>(pointer); }

const mrb_data_type file_watch_type = {"FileWatch", free_watch};

velmora::FileWatch *watch_of(mrb_state *mrb, mrb_value self) {
    return static_cast<velmora::FileWatch *>(mrb_data_get_ptr(mrb, self, &file_watch_type));
}

mrb_value file_watch_initialize(mrb_state *mrb, mrb_value self) {
    if (DATA_PTR(self)) free_watch(mrb, DATA_PTR(self));
    mrb_data_init(self, nullptr, &file_watch_type);
    mrb_data_init(self, new velmora::FileWatch(), &file_watch_type);
    return self;
}

// watch(path): true when the folder holding the search-path file `path` is watched.
mrb_value file_watch_watch(mrb_state *mrb, mrb_value self) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    velmora::FileWatch *watch = watch_of(mrb, self);
    return mrb_bool_value(watch && watch->watch(path));
}

// changed?: a Ruby file in a watched folder was written since the last call.
mrb_value file_watch_changed(mrb_state *mrb, mrb_value self) {
    velmora::FileWatch *watch = watch_of(mrb, self);
    return mrb_bool_value(watch && watch->changed());
}

// usable?: false on a machine without change notification.
mrb_value file_watch_usable(mrb_state *mrb, mrb_value self) {
    velmora::FileWatch *watch = watch_of(mrb, self);
    return mrb_bool_value(watch && watch->usable());
}

}  // namespace

extern "C" void ffi_file_watch_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *c = mrb_define_class_under(mrb, ffi, "FileWatch", mrb->object_class);
    MRB_SET_INSTANCE_TT(c, MRB_TT_DATA);
    mrb_define_method(mrb, c, "initialize", file_watch_initialize, MRB_ARGS_NONE());
    mrb_define_method(mrb, c, "watch", file_watch_watch, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "changed?", file_watch_changed, MRB_ARGS_NONE());
    mrb_define_method(mrb, c, "usable?", file_watch_usable, MRB_ARGS_NONE());
}
