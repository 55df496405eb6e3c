// The files a command line names: module files as they are, playlists (.m3u,
// .m3u8, .pls) and folders opened into the modules they hold, in order.
#pragma once

#include <string>
#include <vector>

namespace tesselplay {

struct InputList {
    std::vector<std::string> files;
    std::vector<std::string> errors;  // "text:  path", one per input that gave nothing
};

// A folder gives its module files by name (letters of any case in the
// extension), its subfolders' after its own; a playlist's relative entries are
// taken from the playlist's folder, and "file://" entries are decoded.
InputList ExpandInputs(const std::vector<std::string>& inputs);

// True for the extensions this player reads (".mod", ".S3M", ...).
bool HasModuleExtension(const std::string& path);

}  // namespace tesselplay
