// Live output on the real path: SDL's disk driver captures what a driver
// plays, for comparison with the offline render of the same song.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

constexpr uint32_t LIVE_RATE = 22050;
constexpr uint32_t LIVE_FRAME = 4;  // stereo 16-bit
constexpr uint32_t COMPARED_SECONDS = 5;

// The format and latency a live capture plays at.
struct LiveSetting {
    uint32_t rate = LIVE_RATE;
    uint16_t channels = 2;
    uint16_t bits = 16;
    uint32_t latencyMs = 300;
    uint32_t FrameBytes() const { return channels * bits / 8u; }
    uint8_t Options() const;
};

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Load(const std::vector<uint8_t>& song, bool repeat);
    // Shuts the engine down and starts it again.
    void Restart();
    // Plays the song for `seconds` through the wave output or DirectSound and
    // returns the bytes the device took.
    std::vector<uint8_t> PlayLive(const std::vector<uint8_t>& song, bool directSound, double seconds,
                                  bool repeat = true, const LiveSetting& setting = {});
    std::vector<uint8_t> RenderOfflineSong(const std::vector<uint8_t>& song, uint32_t frames,
                                           bool repeat = true, const LiveSetting& setting = {});
    // With the output open on SDL's silent driver, replaces the playing song by
    // the next of `songs` again and again for `seconds`, an effect note on the
    // song's first instrument sounding each time, as the demo does on a load.
    void ReplaceSongsWhilePlaying(const std::vector<std::vector<uint8_t>>& songs, double seconds);
    // With the output open on SDL's silent driver and no song, restarts one
    // effect voice again and again for `seconds`, alternating between a short
    // sample and a long looping one, at uneven intervals.
    void RestartEffectsWhilePlaying(double seconds);
    // Live and offline, aligned on their first sound, agree over `frames`.
    void ExpectSameSound(const std::vector<uint8_t>& live, const std::vector<uint8_t>& offline,
                         uint32_t frames, const LiveSetting& setting = {});
};

// The first frame that is not silence in the setting's format, or the size
// when there is none.
size_t FirstSound(const std::vector<uint8_t>& bytes, const LiveSetting& setting = {});
