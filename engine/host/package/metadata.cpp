/*
 * Keeps the game's metadata in a fixed table of cvars, each bound to an exported global.
 * register_metadata_cvars creates and locks them once. load_metadata resets every cvar to its
 * default, then applies the file's key=value lines, matching keys case-insensitively against the
 * table. It then checks the required entries, derives a package id when none was given, and locks
 * everything again. metadata_force_set briefly unlocks one cvar between loads, and
 * metadata_log_identity reads the globals back for the start-up log.
 */
#include "host/package/metadata.h"

#include <SDL.h>

#include <cstring>

#include "host/core/cvar.h"
#include "host/core/fileutil.h"
#include "host/core/log.h"

extern "C" {
char *cvar_game_metadata_devid = nullptr;
char *cvar_game_metadata_devtitle = nullptr;
char *cvar_game_metadata_gameid = nullptr;
char *cvar_game_metadata_gametitle = nullptr;
char *cvar_game_metadata_version = nullptr;
char *cvar_game_metadata_icon = nullptr;
char *cvar_game_metadata_readme = nullptr;
int32_t cvar_game_metadata_deployment = 0;
int32_t cvar_game_metadata_compile_ruby = 0;
char *cvar_game_metadata_packageid = nullptr;
int32_t cvar_game_metadata_vrmode = 0;
int32_t cvar_game_metadata_hd = 0;
int32_t cvar_game_metadata_allscreen = 0;
int32_t cvar_game_metadata_allscreen_max_scale = 0;
int32_t cvar_game_metadata_scale_quality = 0;
int32_t cvar_game_metadata_highdpi = 0;
char *cvar_game_metadata_orientation = nullptr;
char *cvar_game_metadata_sprites_directory = nullptr;
int32_t cvar_game_metadata_remote_hotload = 0;
}

namespace {

// One row per cvar: its registered name, type and default text, the global it writes, the key a
// file uses for it, and whether the file must supply it. The slot is a char * for string rows and
// an int32_t for bool and int rows.
struct MetadataCvar {
    const char *name;
    int type;
    const char *default_text;
    const char *description;
    void *slot;
    const char *key;  // null: start-up sets it, a metadata file may not
    bool required;
};

// Order matters: the required rows come first, because the final check in load_metadata scans only
// the first kRequiredCount rows. Rows with a null key (deployment, remote_hotload) never match a
// file key, so a file that names them gets the unknown-key warning.
const MetadataCvar kMetadataCvars[] = {
    {"game_metadata.devid", CVAR_TYPE_STRING, "velmora", "Developer ID (simple identifier)",
     &cvar_game_metadata_devid, "devid", true},
    {"game_metadata.devtitle", CVAR_TYPE_STRING, "Velmora LLC", "Actual developer name",
     &cvar_game_metadata_devtitle, "devtitle", true},
    {"game_metadata.gameid", CVAR_TYPE_STRING, "hello-SDL", "Game ID (simple identifier)",
     &cvar_game_metadata_gameid, "gameid", true},
    {"game_metadata.gametitle", CVAR_TYPE_STRING,
     "Update metadata/game_metadata.txt in your mygame directory to change this title.",
     "Actual game name", &cvar_game_metadata_gametitle, "gametitle", true},
    {"game_metadata.version", CVAR_TYPE_STRING, "1.0", "Game's version number",
     &cvar_game_metadata_version, "version", true},
    {"game_metadata.icon", CVAR_TYPE_STRING, "metadata/icon.png", "Game's icon filename",
     &cvar_game_metadata_icon, "icon", false},
    {"game_metadata.readme", CVAR_TYPE_STRING, "", "Game's README filename",
     &cvar_game_metadata_readme, "readme", false},
    {"game_metadata.deployment", CVAR_TYPE_BOOL, "false", "True if this is a production build",
     &cvar_game_metadata_deployment, nullptr, false},
    {"game_metadata.compile_ruby", CVAR_TYPE_BOOL, "false",
     "True if production builds cook Ruby source code", &cvar_game_metadata_compile_ruby,
     "compile_ruby", false},
    {"game_metadata.packageid", CVAR_TYPE_STRING, "", "Package ID in reverse-domain format",
     &cvar_game_metadata_packageid, "packageid", false},
    {"game_metadata.vrmode", CVAR_TYPE_INT, "0", "VR mode", &cvar_game_metadata_vrmode, "vrmode",
     false},
    {"game_metadata.hd", CVAR_TYPE_BOOL, "false", "True if hd rendering should be used.",
     &cvar_game_metadata_hd, "hd", false},
    {"game_metadata.allscreen", CVAR_TYPE_BOOL, "false",
     "True if letter boxing should be removed (allowing rendering outside of the 16:9 safe "
     "area). hd=true must be set for allscreen to be respected.",
     &cvar_game_metadata_allscreen, "allscreen", false},
    {"game_metadata.allscreen_max_scale", CVAR_TYPE_INT, "100",
     "Provides the maximum scale allowed 16:9 safe area for game.",
     &cvar_game_metadata_allscreen_max_scale, "allscreen_max_scale", false},
    {"game_metadata.scale_quality", CVAR_TYPE_INT, "0",
     "Defines the render scale quality for sprites. scale_quality=0 (default) is nearest "
     "neighbor, scalequality=1 is linear, scalequality=2 is antialiased.",
     &cvar_game_metadata_scale_quality, "scale_quality", false},
    {"game_metadata.highdpi", CVAR_TYPE_BOOL, "false",
     "If set to true, game will be rendered with High DPI.", &cvar_game_metadata_highdpi, "highdpi",
     false},
    {"game_metadata.orientation", CVAR_TYPE_STRING, "landscape",
     "Valid values are landscape and portrait", &cvar_game_metadata_orientation, "orientation",
     false},
    {"game_metadata.sprites_directory", CVAR_TYPE_STRING, "sprites",
     "The directory that will recursively searched for texture atlases.",
     &cvar_game_metadata_sprites_directory, "sprites_directory", false},
    {"game_metadata.remote_hotload", CVAR_TYPE_BOOL, "false",
     "True if remote hotloading should be enabled in build.", &cvar_game_metadata_remote_hotload,
     nullptr, false},
};

// Counts the leading required rows (devid through version). A required row added later must go
// before this index, and this count must grow, or its absence goes unnoticed.
constexpr size_t kRequiredCount = 5;

// Keeps a null string from reaching a %s format.
const char *text_or_null(const char *s) { return s ? s : "(null)"; }

}  // namespace

extern "C" {

int register_metadata_cvars(void) {
    for (const MetadataCvar &c : kMetadataCvars) {
        // Stops at the first failure, leaving the earlier rows registered and locked. Each row is
        // locked as soon as it exists and is unlocked only inside load_metadata or
        // metadata_force_set.
        if (!cvar_register(c.name, c.type, c.description, c.slot, c.default_text)) return 0;
        cvar_lock(c.name);
    }
    return 1;
}

int load_metadata(const char *path) {
    unsigned int count = 0;
    char **lines = split_textfile_into_lines(path, &count);
    if (!lines) return 0;

    // A reload must not keep anything from a previous file.
    for (const MetadataCvar &c : kMetadataCvars) {
        // Rows stay unlocked through the whole parse, until the final loop relocks them.
        cvar_unlock(c.name);
        cvar_set(c.name, c.default_text);
    }

    // Indexed in step with kMetadataCvars. A key seen twice just sets the cvar again, so its last
    // occurrence wins.
    bool present[sizeof kMetadataCvars / sizeof kMetadataCvars[0]] = {};
    for (unsigned int i = 0; i < count; ++i) {
        char *key = nullptr;
        char *value = nullptr;
        if (!split_key_value_string(lines[i], &key, &value)) {
            // i + 1 is the 1-based line number; the bad line is skipped and parsing goes on.
            log_warn("Engine", "Invalid metadata on line %u, ignored", i + 1);
            continue;
        }
        // A line that split without yielding a key is skipped without a warning.
        if (!key) continue;
        bool known = false;
        for (size_t k = 0; k < sizeof kMetadataCvars / sizeof kMetadataCvars[0]; ++k) {
            const MetadataCvar &c = kMetadataCvars[k];
            // Example: "GameID=pong" sets game_metadata.gameid, since case is ignored.
            if (!c.key || SDL_strcasecmp(c.key, key) != 0) continue;
            cvar_set(c.name, value);
            present[k] = true;
            known = true;
            break;
        }
        if (!known) log_warn("Engine", "Unknown game metadata key '%s', ignoring", key);
    }

    bool ok = true;
    // A missing required key does not stop the load: that cvar keeps its default and the result
    // becomes 0.
    for (size_t k = 0; k < kRequiredCount; ++k) {
        if (kMetadataCvars[k].required && !present[k]) ok = false;
    }
    if (!ok) log_error("Engine", "Metadata file does not have all required fields!");

    // Example: devid "acme" and gameid "pong" with no packageid give "org.acme.pong". An unset id
    // is printed as "(null)".
    if (!cvar_game_metadata_packageid || cvar_game_metadata_packageid[0] == '\0') {
        char *derived = sprintf_alloc("org.%s.%s", text_or_null(cvar_game_metadata_devid),
                                      text_or_null(cvar_game_metadata_gameid));
        // If the derived id cannot be built or set, the result is 0 even when every required key
        // was present.
        if (!derived || !cvar_set("game_metadata.packageid", derived)) ok = false;
        SDL_free(derived);
    }

    free_split_textfile(lines);
    // Every row is relocked whatever the result, so a failed load still leaves the metadata
    // locked.
    for (const MetadataCvar &c : kMetadataCvars) cvar_lock(c.name);
    return ok ? 1 : 0;
}

}  // extern "C"

namespace velmora {

// Returns cvar_set's result; the cvar is relocked even when the set fails.
int metadata_force_set(const char *name, const char *value) {
    cvar_unlock(name);
    const int ok = cvar_set(name, value);
    cvar_lock(name);
    return ok;
}

// Unset strings print as "(null)"; the two flags print as yes or no.
void metadata_log_identity(const char *game_dir) {
    log_info("Engine", "Game Dir: %s", text_or_null(game_dir));
    log_info("Engine", "Game ID: %s", text_or_null(cvar_game_metadata_gameid));
    log_info("Engine", "Game Title: %s", text_or_null(cvar_game_metadata_gametitle));
    log_info("Engine", "Game Version: %s", text_or_null(cvar_game_metadata_version));
    log_info("Engine", "Game Package ID: %s", text_or_null(cvar_game_metadata_packageid));
    log_info("Engine", "Game Developer ID: %s", text_or_null(cvar_game_metadata_devid));
    log_info("Engine", "Game Developer Title: %s", text_or_null(cvar_game_metadata_devtitle));
    log_info("Engine", "Production Build: %s", cvar_game_metadata_deployment ? "yes" : "no");
    log_info("Engine", "Remote Hotload: %s", cvar_game_metadata_remote_hotload ? "yes" : "no");
}

}  // namespace velmora
