// The host side of the layer's root folder, where the registry store and
// the drive folders live: where the environment puts it, and making it.
#ifndef PLAT_POSIX_ROOT_H
#define PLAT_POSIX_ROOT_H

#include <string>

// The root folder `requested` names (empty: the one the environment asks
// for: $W32_ROOT, else $XDG_DATA_HOME/w32layer, else
// ~/.local/share/w32layer), as an absolute path against the current folder
// without a trailing separator. It and its missing parents are made for the
// user alone; folders that exist keep their modes.
std::string posixRootFolder(const std::string &requested);

#endif
