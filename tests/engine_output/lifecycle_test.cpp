// The engine's lifecycle against a running render: shut-down with the output
// open, a reset of a loaded song, and the calls the stream callback makes from
// inside a render.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "core/atomics.h"
#include "output_fixture.h"

using namespace tessel;

namespace {

constexpr uint32_t RATE = 22050;
constexpr uint32_t FRAME = 4;  // stereo 16-bit

class LifecycleTest : public OutputTest {
protected:
    std::vector<uint8_t> Render(uint32_t frames)
    {
        std::vector<uint8_t> out(size_t{frames} * FRAME);
        for (uint32_t done = 0; done < frames; done += 1024)
            EXPECT_EQ(RenderOffline(out.data() + size_t{done} * FRAME, std::min<uint32_t>(1024, frames - done)),
                      ENGINE_OK);
        return out;
    }
};

TEST_F(LifecycleTest, ShutdownClosesAnOutputLeftOpen)
{
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ENGINE_OK);
    ASSERT_TRUE(Wave().open);
    ASSERT_EQ(ShutdownEngine(), ENGINE_OK);
    EXPECT_FALSE(Wave().open);
    EXPECT_EQ(Wave().closes, 1);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(engine.output.timerId, nullptr);
    EXPECT_EQ(engine.output.waveDevice, nullptr);
    EXPECT_EQ(engine.driverName, nullptr);
    EXPECT_EQ(engine.ringBuffer, nullptr);
    // The engine starts and opens again from there.
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    ASSERT_EQ(SetEffectVoiceCount(2), 1);
    EXPECT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ENGINE_OK);
    EXPECT_EQ(Wave().opens, 2);
}

// Stopped and reset, a loaded song is not taken for a song of the other
// encoding: the reset refuses and the song plays on in its own.
TEST_F(LifecycleTest, AResetOfAStoppedSongLeavesItPlayable)
{
    LoadSong();
    const uint8_t flags = engine.song.songFlags;
    ASSERT_TRUE(flags & SONG_ROW_PATTERNS);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
    Render(RATE / 2);
    ASSERT_EQ(StopMusic(), ENGINE_OK);
    EXPECT_EQ(ResetSong(), ERR_REFUSED);
    EXPECT_EQ(engine.song.songFlags, flags);
    EXPECT_EQ(engine.song.lastOrder, 3);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    const uint8_t row = engine.player.currentRow;
    const std::vector<uint8_t> after = Render(RATE);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](uint8_t b) { return b != 0; }));
    // Six ticks of 441 frames a row: eight rows on, in the order it stopped in.
    EXPECT_EQ(engine.player.currentRow, row + 8);
    EXPECT_EQ(engine.player.currentOrder, 0);
    StopOfflineRender();
}

// ---- the stream callback

// What one case does from the callback, run at its first call; the result is
// kept for the test to check.
std::function<int()> fromCallback;
std::atomic<bool> callbackRan{false};
int callbackResult = -1;

void* RunOnceFromTheCallback(VoiceRecord*, void*, uint32_t)
{
    if (!callbackRan.load()) {
        callbackResult = fromCallback();
        callbackRan = true;
    }
    return nullptr;
}

// Renders `frames` on a thread of its own. A render that waits for itself
// never ends: after a few seconds it is let go (its mark in the render gate
// cleared from here) and false is returned.
bool RenderEndsByItself(uint32_t frames)
{
    std::atomic<bool> done{false};
    std::thread render([&] {
        std::vector<uint8_t> out(size_t{frames} * FRAME);
        for (uint32_t at = 0; at < frames; at += 1024)
            RenderOffline(out.data() + size_t{at} * FRAME, std::min<uint32_t>(1024, frames - at));
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool ended = done;
    while (!done) {
        FetchAndRelease(engine.mixer.renderGate, ~1u);
        std::this_thread::yield();
    }
    render.join();
    return ended;
}

struct CallbackCase {
    const char* what;
    std::function<void()> before;  // with the stream playing, before the render
    std::function<int()> call;
    int expected;
    std::function<void()> after;   // checks once the render is over
};

TEST_F(LifecycleTest, EveryCallFromTheStreamCallbackWorksOrRefuses)
{
    static std::vector<uint8_t> image = BuildSong(2);
    static SampleRecord* spare = nullptr;
    static EchoParams echo{0, 0, 40, 5000, {{100, 50}, {200, 30}}};
    auto nothing = [] {};
    auto songLoaded = [] { EXPECT_NE(engine.song.channelCount, 0); };
    const CallbackCase cases[] = {
        {"StartMusic", [] { StopMusic(); }, [] { return StartMusic(); }, ENGINE_OK,
         [] { EXPECT_EQ(engine.playing, 1); }},
        {"StopMusic", nothing, [] { return StopMusic(); }, ENGINE_OK, [] { EXPECT_EQ(engine.playing, 0); }},
        {"SetMusicControl", nothing, [] { return SetMusicControl(1, 2); }, ENGINE_OK, nothing},
        {"SetMusicVolume", nothing, [] { return SetMusicVolume(40, 0); }, ENGINE_OK,
         [] { EXPECT_EQ(engine.song.globalVolume, 40); }},
        {"PlayEffectSample", nothing,
         [] { return PlayEffectSample(2, spare, RATE_DEFAULT, 64, 32, 0) != nullptr ? ENGINE_OK : -1; }, ENGINE_OK,
         nothing},
        {"PlayEffectNote", nothing, [] { return PlayEffectNote(2, 0, 60, 0, 64, 32, 0) != nullptr ? ENGINE_OK : -1; },
         ENGINE_OK, nothing},
        // A song without channels is one being loaded or released: none of its
        // instruments is started from the callback.
        {"PlayEffectNote while a song loads", [] { engine.song.channelCount = 0; },
         [] { return PlayEffectNote(2, 0, 60, 0, 64, 32, 0) != nullptr ? ENGINE_OK : -1; }, -1,
         [] { engine.song.channelCount = 4; }},
        {"SetEcho", nothing, [] { return SetEcho(&echo); }, ENGINE_OK,
         [] { EXPECT_NE(engine.echo.config, nullptr); }},
        {"ResetSong", [] { StopMusic(); }, [] { return ResetSong(); }, ERR_REFUSED, songLoaded},
        {"ReleaseSong", nothing, [] { return ReleaseSong(); }, ERR_BUSY, songLoaded},
        {"LoadModule failing", [] { ReleaseSong(); },
         [] {
             static uint8_t junk[64] = {};
             return LoadModule(junk, IO_MEMORY, sizeof junk);
         },
         ERR_BUSY, nothing},
        {"FreeSampleFile", nothing, [] { return FreeSampleFile(spare); }, ERR_BUSY,
         [] { EXPECT_NE(spare->data, nullptr); }},
        {"SaveModule", nothing,
         [] { return static_cast<int>(SaveModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size()))); },
         0, nothing},
        {"CloseOutput", nothing, [] { return CloseOutput(); }, ERR_BUSY,
         [] { EXPECT_EQ(engine.outputRunning, 1); }},
        {"StopOfflineRender", nothing, [] { return StopOfflineRender(); }, ERR_BUSY,
         [] { EXPECT_EQ(engine.outputRunning, 1); }},
        {"RenderOffline", nothing,
         [] {
             static uint8_t out[64 * FRAME];
             return RenderOffline(out, 64);
         },
         ERR_BUSY, nothing},
        {"ProbeOutputDriver", nothing, [] { return ProbeOutputDriver(DRIVER_NONE); }, ERR_BUSY, nothing},
        {"ShutdownEngine", nothing, [] { return ShutdownEngine(); }, ERR_BUSY,
         [] { EXPECT_NE(engine.ringBuffer, nullptr); }},
        {"InitEngine", nothing, [] { return InitEngine(); }, ERR_REFUSED, nothing},
    };
    for (const CallbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoadSong();
        spare = NewLoopSample(1000, 0);
        // A short streamed loop, not a divisor of the render pieces, asks for a
        // half on nearly every tick.
        SampleRecord* stream = NewLoopSample(500, LOAD_STREAM_BUFFER);
        ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
        ASSERT_NE(PlayEffectSample(1, stream, RATE_DEFAULT, 64, 32, 0), nullptr);
        c.before();
        fromCallback = c.call;
        callbackRan = false;
        ASSERT_EQ(SetStreamCallback(RunOnceFromTheCallback), ENGINE_OK);
        EXPECT_TRUE(RenderEndsByItself(RATE)) << "the render waited for itself";
        ASSERT_TRUE(callbackRan.load());
        EXPECT_EQ(callbackResult, c.expected);
        c.after();
        StopOfflineRender();
        ReleaseSong();
        FreeSampleFile(stream);
        FreeSampleFile(spare);
    }
}

}  // namespace
