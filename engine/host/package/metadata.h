#pragma once
// Game metadata: the game's identity and display settings read from
// "metadata/game_metadata.txt" into locked "game_metadata.*" cvars.
#include <cstdint>

extern "C" {

// Each cvar is bound to one of these; strings are owned by the cvar registry.
extern char *cvar_game_metadata_devid;
extern char *cvar_game_metadata_devtitle;
extern char *cvar_game_metadata_gameid;
extern char *cvar_game_metadata_gametitle;
extern char *cvar_game_metadata_version;
extern char *cvar_game_metadata_icon;
extern char *cvar_game_metadata_readme;
extern int32_t cvar_game_metadata_deployment;
extern int32_t cvar_game_metadata_compile_ruby;
extern char *cvar_game_metadata_packageid;
extern int32_t cvar_game_metadata_vrmode;
extern int32_t cvar_game_metadata_hd;
extern int32_t cvar_game_metadata_allscreen;
extern int32_t cvar_game_metadata_allscreen_max_scale;
extern int32_t cvar_game_metadata_scale_quality;
extern int32_t cvar_game_metadata_highdpi;
extern char *cvar_game_metadata_orientation;
extern char *cvar_game_metadata_sprites_directory;
extern int32_t cvar_game_metadata_remote_hotload;

// Registers the nineteen cvars with their defaults, locking each. 0 at the first failure.
int register_metadata_cvars(void);
// Reads a metadata file from the virtual file system into the cvars. 1 when every required
// key was present and the package id could be set; 0 otherwise (also when the file is
// missing, in which case nothing changes).
int load_metadata(const char *path);

}  // extern "C"

namespace velmora {

// Sets a locked metadata cvar, unlocking it just for this set. Start-up uses it for the
// flags no metadata file may set (deployment, remote_hotload).
int metadata_force_set(const char *name, const char *value);

// The start-up lines naming the game directory and the game.
void metadata_log_identity(const char *game_dir);

}  // namespace velmora
