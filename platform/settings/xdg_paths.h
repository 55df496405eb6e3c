// The user's XDG base directories.
#pragma once

#include <string>

namespace tessel::platform {

std::string XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::string XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share

// Creates the directory and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

// Replaces the file's contents whole, as every output file is (files/output_file.h).
bool WriteFileAtomically(const std::string& path, const std::string& contents);

}  // namespace tessel::platform
