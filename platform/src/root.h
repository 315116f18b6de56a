// The layer's root folder: where the registry store and the drive folders
// live. Infrastructure both tiers share.
#ifndef PLAT_ROOT_H
#define PLAT_ROOT_H

#include <string>

// The root folder's path: from W32_ROOT, else $XDG_DATA_HOME/w32layer, else
// ~/.local/share/w32layer; created on first use.
const std::string &platRootPath();

// Changes whenever a test points the layer at another root, so that state
// cached per root (open store, drive folders) can be dropped.
unsigned platRootGeneration();

#endif
