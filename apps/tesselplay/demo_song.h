// The project's own demo tune, built as a four-channel MOD image in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace tesselplay {

std::vector<uint8_t> BuildDemoSong();

}  // namespace tesselplay
