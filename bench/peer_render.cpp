// One established player's render of one song, for the whole-process
// comparison: prints the seconds of the render alone and of the song.
//   bench_peer_render PLAYER FILE    (PLAYER: libopenmpt, libxmp or libmikmod)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "peers.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_peer_render PLAYER FILE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const bench::Peer& peer : bench::Peers()) {
        if (std::strcmp(peer.name, argv[1]) != 0)
            continue;
        const bench::PeerResult result = peer.render(image);
        bench::ClosePeers();
        if (result.renderSeconds <= 0) {
            std::fprintf(stderr, "bench_peer_render:  %s cannot play %s\n", argv[1], argv[2]);
            return 1;
        }
        std::printf("%.6f %.3f\n", result.renderSeconds, result.songSeconds);
        return 0;
    }
    std::fprintf(stderr, "bench_peer_render:  unknown player %s\n", argv[1]);
    return 2;
}
