#pragma once
// Native extensions: shared objects that ship inside a game and are loaded while it runs.
// A file on disk is loaded where it is; one inside the packaged game's archive is first
// copied to "velmora-sharedobjs/" in the write directory, loaded, and removed again.
extern "C" {

// The record of one loaded shared object.
struct dl_handle;

// Loads "<name>.so" from the game's search path (name without the extension, relative to
// the search path like every game file). Null on failure, after logging why.
struct dl_handle *dlopenfile(const char *name);

// The address of a symbol of a loaded object; null when absent or when handle is null.
void *dlsymfile(struct dl_handle *handle, const char *symbol);

// Unloads the object and frees the record; null is ignored.
void dlclosefile(struct dl_handle *handle);
// Frees the handle's record and leaves its object loaded until the process ends.
void dlforgetfile(struct dl_handle *handle);

}  // extern "C"
