// The established players the benchmarks compare against, each rendering a
// song from memory at 44,100 Hz stereo 16-bit with linear interpolation, the
// song played once. Only the render is timed, not the load.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct PeerResult {
    double songSeconds = 0;
    double renderSeconds = 0;  // 0: the player could not play the song
};

struct Peer {
    const char* name;
    PeerResult (*render)(const std::vector<uint8_t>& image);
};

// libopenmpt, libxmp and libmikmod, in that order.
const std::vector<Peer>& Peers();

// Releases what a player keeps between songs.
void ClosePeers();

}  // namespace bench
