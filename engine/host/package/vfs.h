#pragma once
// The virtual file system of a run: the executable (with the game archive appended to it),
// the installation directory, the game directory and the write directory, each mounted in
// front of the previous ones so later mounts win.
//
// Each step returns an empty string on success, or the text start-up reports as its
// failure.
#include <string>

namespace velmora {

// PhysicsFS allocates through SDL's allocator, so buffers it hands out can be freed with
// SDL_free like every other engine buffer.
std::string vfs_use_platform_allocator();

// Initialises PhysicsFS and mounts the running executable; an executable without an
// appended archive is simply not mounted.
std::string vfs_init_with_program(const char *argv0);

// Mounts the installation directory and reports it (with its trailing separator).
std::string vfs_mount_installation_dir(std::string &install_dir);

// Mounts the game: the directory named on the command line; otherwise nothing when the
// search path already has "app" (a packaged archive or a game in the installation
// directory); otherwise "mygame" beside the executable when there is one. `mounted_dir`
// receives the mounted directory, or stays empty.
std::string vfs_mount_game_dir(const char *positional, const std::string &install_dir,
                               std::string &mounted_dir);

// A marker file counts when it exists with a modification time after the epoch.
bool vfs_marker_present(const char *path);

// The per-user preference directory of the game, created when missing; empty when the
// platform has none. The two titles become one folder name each (vfs_folder_name).
std::string vfs_preference_dir(const char *devtitle, const char *gametitle);

// A title from the game's metadata made safe as one folder name: path separators become
// "_", and a name of dots only (".", "..") becomes as many "_". Anything else is kept.
std::string vfs_folder_name(const char *title);

// The write directory is the installation directory in development and the preference
// directory in production; one that differs from the installation directory is mounted too.
std::string vfs_set_write_dir(bool production, const std::string &install_dir,
                              std::string &write_dir, std::string &pref_dir);

}  // namespace velmora
