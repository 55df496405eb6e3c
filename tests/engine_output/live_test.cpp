// Both drivers on the real path play what the offline render gives.
#include "live_fixture.h"
#include "output_fixture.h"

namespace {

TEST_F(LiveTest, WaveOutputPlaysWhatTheOfflineRenderGives)
{
    const std::vector<uint8_t> song = BuildSong(4);
    const std::vector<uint8_t> live = PlayLive(song, false, COMPARED_SECONDS + 1.5);
    const std::vector<uint8_t> offline = RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
    ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
}

TEST_F(LiveTest, DirectSoundPlaysWhatTheOfflineRenderGives)
{
    const std::vector<uint8_t> song = BuildSong(4);
    const std::vector<uint8_t> live = PlayLive(song, true, COMPARED_SECONDS + 1.5);
    const std::vector<uint8_t> offline = RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
    ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
}

}  // namespace
