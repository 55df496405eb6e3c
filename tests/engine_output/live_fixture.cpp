/*
 * Plays a song through the engine in real time with SDL writing the device's bytes to a file,
 * renders the same song offline, and compares the two byte by byte from their first sound. Two
 * further runs keep the output open while songs are replaced or an effect voice is restarted under
 * the timer. All of it works on the one global engine and on process-wide environment variables,
 * so the SDL variables and the mix rate are set before the output is opened. The output is closed
 * before the data it mixes goes away, except where replacing songs is the point.
 */
#include "live_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "audio/direct_sound.h"
#include "tessel/engine.h"

using namespace tessel;

namespace {

// A period must finish before the device reaches what it writes, also when the
// tests run under a sanitizer on a machine busy with other tests. The latency
// changes when sound is heard, not what is heard, which is what these tests compare.
constexpr uint32_t LATENCY_MS = LiveSetting{}.latencyMs;

std::string CapturePath(const char* name)
{
    return testing::TempDir() + "tessel_capture_" + std::to_string(getpid()) + "_" + name + ".raw";
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SDL takes the driver at its first audio use in the process and the capture
// file at every device open.
void UseDiskAudio(const std::string& path)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
}

}  // namespace

uint8_t LiveSetting::Options() const
{
    return static_cast<uint8_t>((channels == 2 ? MIX_STEREO : 0) | (bits == 16 ? MIX_16BIT : 0));
}

size_t FirstSound(const std::vector<uint8_t>& bytes, const LiveSetting& setting)
{
    const uint8_t silence = setting.bits == 8 ? 0x80 : 0;
    const size_t frame = setting.FrameBytes();
    // The result is a byte offset, not a frame number, and falls on a frame start so that channels
    // stay aligned: in 16-bit stereo a first sounding byte at 6 gives 4. An incomplete last frame
    // is ignored.
    for (size_t i = 0; i + frame <= bytes.size(); i += frame)
        for (size_t k = 0; k < frame; ++k)
            if (bytes[i + k] != silence)
                return i;
    return bytes.size();
}

void LiveTest::SetUp()
{
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    engine.output.directSound = nullptr;
}

void LiveTest::TearDown()
{
    // Closing comes first so that the timer no longer mixes the song when it is released.
    CloseOutput();
    StopMusic();
    ReleaseSong();
    ShutdownEngine();
    engine.output.directSound = nullptr;
}

void LiveTest::Restart()
{
    TearDown();
    SetUp();
}

void LiveTest::Load(const std::vector<uint8_t>& song, bool repeat)
{
    ASSERT_EQ(LoadModule(const_cast<uint8_t*>(song.data()), IO_MEMORY,
                         static_cast<uint32_t>(song.size())),
              ENGINE_OK);
    ASSERT_EQ(SetMusicControl(2, repeat ? 1 : 0), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
}

std::vector<uint8_t> LiveTest::PlayLive(const std::vector<uint8_t>& song, bool directSound,
                                        double seconds, bool repeat, const LiveSetting& setting)
{
    const std::string path = CapturePath(directSound ? "ds" : "wave");
    UseDiskAudio(path);
    static int window;
    engine.output.directSound =
        directSound ? platform::LookUpDirectSound("DSOUND.DLL", "DirectSoundCreate") : nullptr;
    // The open negotiates its format from this rate, so it has to be set before OpenOutput.
    engine.mixRate = setting.rate;
    Load(song, repeat);
    EXPECT_EQ(OpenOutput(directSound ? &window : nullptr, setting.Options(), setting.latencyMs),
              ENGINE_OK);
    EXPECT_STREQ(engine.driverName, directSound ? "DirectSound output driver v4.0"
                                                : "Windows Multimedia output driver 4.0");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    CloseOutput();
    StopMusic();
    ReleaseSong();
    std::vector<uint8_t> capture = ReadAll(path);
    std::remove(path.c_str());
    return capture;
}

std::vector<uint8_t> LiveTest::RenderOfflineSong(const std::vector<uint8_t>& song, uint32_t frames,
                                                 bool repeat, const LiveSetting& setting)
{
    Load(song, repeat);
    const size_t frameBytes = setting.FrameBytes();
    std::vector<uint8_t> out(size_t{frames} * frameBytes);
    EXPECT_EQ(StartOfflineRender(setting.Options(), setting.rate), ENGINE_OK);
    // Pieces of 1024 frames with a shorter last one: 132300 frames make 129 full pieces and one of
    // 204.
    for (uint32_t done = 0; done < frames; done += 1024)
        RenderOffline(out.data() + done * frameBytes, std::min<uint32_t>(1024, frames - done));
    StopOfflineRender();
    StopMusic();
    ReleaseSong();
    return out;
}

void LiveTest::ReplaceSongsWhilePlaying(const std::vector<std::vector<uint8_t>>& songs, double seconds)
{
    // A process whose first audio use took the disk driver keeps it: give it a file.
    const std::string path = CapturePath("release");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_EQ(SetEffectVoiceCount(2), 1);
    engine.mixRate = LIVE_RATE;
    Load(songs[0], true);
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, LATENCY_MS), ENGINE_OK);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A slow machine (a sanitizer build under load) takes longer over its loads; the
    // replacements are counted, not timed, within a bound that stops a hang.
    const auto bound = end + std::chrono::seconds(60);
    const uint32_t ticksBefore = engine.tickStamp;
    unsigned replaced = 0, notes = 0;
    // Runs until the time is up and an eleventh replacement is done, whichever is later, unless
    // the bound comes first.
    for (auto now = std::chrono::steady_clock::now(); (now < end || replaced <= 10) && now < bound;
         now = std::chrono::steady_clock::now()) {
        unsigned first = 0;
        while (first < 127 && engine.song.instrumentTable[first] == nullptr)
            ++first;
        // This note belongs to the song released a few milliseconds later, so the release has to
        // cope with a voice still playing one of its instruments.
        if (PlayEffectNote(0, first, 60, 0, 64, 32, 0) != nullptr)
            ++notes;
        // Waits of 1 to 7 ms make the release fall at different points of the timer's period.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + replaced % 7));
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        // Song 0 was loaded before the loop, so three songs follow as 1, 2, 0, 1; a single song is
        // replaced by itself.
        const std::vector<uint8_t>& next = songs[++replaced % songs.size()];
        ASSERT_EQ(LoadModule(const_cast<uint8_t*>(next.data()), IO_MEMORY, static_cast<uint32_t>(next.size())),
                  ENGINE_OK);
        ASSERT_EQ(StartMusic(), ENGINE_OK);
    }
    CloseOutput();
    std::remove(path.c_str());
    EXPECT_GT(replaced, 10u);
    EXPECT_GT(notes, 0u);
    // The timer rendered, and so ticked, all along.
    EXPECT_GT(std::atomic_ref<uint32_t>(engine.tickStamp).load() - ticksBefore, 20u);
}

void LiveTest::RestartEffectsWhilePlaying(double seconds)
{
    const std::string path = CapturePath("restart");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_EQ(SetEffectVoiceCount(1), 1);
    engine.mixRate = LIVE_RATE;
    // Each sample's data is exactly its length (and the value the mixer may read
    // past the end), so reading one with the other's positions is caught.
    std::vector<int8_t> shortData(65), longData(200001);
    for (size_t i = 0; i < longData.size(); ++i)
        longData[i] = static_cast<int8_t>(i * 37);
    SampleRecord samples[2] = {};
    for (SampleRecord& sample : samples) {
        std::memcpy(sample.magic, "SAMP", 4);
        sample.chunkSize = 56;
        sample.defaultVolume = 64;
        sample.defaultPan = 32;
        sample.c5Speed = 44100;
    }
    // The records only point into the vectors, so both must outlive the output, which is closed
    // before the method ends.
    samples[0].data = shortData.data();
    samples[0].length = 64;
    samples[1].data = longData.data();
    samples[1].length = 200000;
    samples[1].loopStart = 100000;
    samples[1].loopEnd = 200000;
    samples[1].flags = SAMPLE_LOOP;
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, LATENCY_MS), ENGINE_OK);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned started = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The index moves on only when a voice was given, so a refused start tries the same sample
        // again.
        VoiceRecord* voice =
            PlayEffectSample(1, &samples[started % 2], RATE_DEFAULT, VALUE_DEFAULT, VALUE_DEFAULT, 0);
        started += voice != nullptr;
        if (voice != nullptr && started % 3 == 0) {
            SetEffectParams(voice, 22050 + started % 1000, started % 65, started % 65);
            SetVoiceEnabled(voice, 2);
        }
        // Spreads the waits over 0 to 299 microseconds: after the first three starts they are 119,
        // 238 and 57.
        std::this_thread::sleep_for(std::chrono::microseconds(started * 7919 % 300));
    }
    CloseOutput();
    std::remove(path.c_str());
    EXPECT_GT(started, 100u);
}

void LiveTest::ExpectSameSound(const std::vector<uint8_t>& live, const std::vector<uint8_t>& offline,
                               uint32_t frames, const LiveSetting& setting)
{
    // Dropping the leading silence takes out the latency, so a late start does not show up here; a
    // test that cares has to measure it with FirstSound itself.
    const size_t liveStart = FirstSound(live, setting);
    const size_t offlineStart = FirstSound(offline, setting);
    ASSERT_LT(offlineStart, offline.size()) << "the offline render is silent";
    const size_t bytes = size_t{frames} * setting.FrameBytes();
    ASSERT_GE(live.size(), liveStart + bytes) << "captured " << live.size() << " bytes";
    ASSERT_GE(offline.size(), offlineStart + bytes);
    // The value of bytes stands for no difference yet, and the count runs on to the end so that a
    // failure gives both the extent and the place: byte 10 with 4-byte frames is frame 2.
    size_t differing = 0, first = bytes;
    for (size_t i = 0; i < bytes; ++i)
        if (live[liveStart + i] != offline[offlineStart + i]) {
            ++differing;
            if (first == bytes)
                first = i;
        }
    EXPECT_EQ(differing, 0u) << "first difference at frame " << first / setting.FrameBytes();
}
