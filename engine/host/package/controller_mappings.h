#pragma once
// Game-controller mapping files shipped with the engine, the game and the user.

namespace velmora {

// Adds the mappings of each mapping file that exists in the virtual file system, in
// order: the engine's, the game's, the user's. Returns how many files were read.
int load_controller_mapping_files();

}  // namespace velmora
