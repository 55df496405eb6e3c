/*
 * Checks the engine's control calls by setting fields of the global engine directly, making one
 * call, and reading back its result and the fields it may change. No song is loaded and no output
 * is started: a channel count above 0 stands for a song and outputRunning for a running output.
 * Beside result codes, the tests cover voice layout, order jumps, reset defaults, tick lengths and
 * the work buffers.
 */
#include <functional>

#include "core/timing.h"
#include "engine_fixture.h"

using namespace tessel;

namespace {

class ControlTest : public EngineTest {};

// One row of the table: setup runs on a freshly initialised engine, then call must return
// expected.
struct CallCase {
    const char* what;
    std::function<void()> setup;
    std::function<int()> call;
    int expected;
};

TEST_F(ControlTest, ResultCodesAndRefusals)
{
    auto outputOn = [] { engine.outputRunning = 1; };
    // Returns a setup that keeps the channel count by value. The last order is 4, so 5 is the
    // first order refused.
    auto song = [](int channels) {
        return [channels] {
            engine.song.channelCount = static_cast<uint8_t>(channels);
            engine.song.lastOrder = 4;
        };
    };
    auto nothing = [] {};
    const CallCase cases[] = {
        {"rate 3999", nothing, [] { return SetMixingRate(3999); }, ERR_BAD_ARGUMENT},
        {"rate 48001", nothing, [] { return SetMixingRate(48001); }, ERR_BAD_ARGUMENT},
        {"rate 4000", nothing, [] { return SetMixingRate(4000); }, ENGINE_OK},
        {"rate 48000", nothing, [] { return SetMixingRate(48000); }, ENGINE_OK},
        {"rate while output runs", outputOn, [] { return SetMixingRate(22050); }, ERR_BUSY},
        {"voices 0", nothing, [] { return SetEffectVoiceCount(0); }, 0},
        {"voices 5", nothing, [] { return SetEffectVoiceCount(5); }, 1},
        {"voices 5 with 60 channels", song(60), [] { return SetEffectVoiceCount(5); }, 0},
        {"voices while output runs", outputOn, [] { return SetEffectVoiceCount(5); }, 0},
        {"start without song", nothing, [] { return StartMusic(); }, ERR_NO_SONG},
        {"stop without song", nothing, [] { return StopMusic(); }, ERR_NO_SONG},
        {"start with song", song(4), [] { return StartMusic(); }, ENGINE_OK},
        {"reset while playing", [] { engine.playing = 1; }, [] { return ResetSong(); },
         ERR_MUSIC_PLAYING},
        {"control kind 3", song(4), [] { return SetMusicControl(3, 0); }, ERR_BAD_ARGUMENT},
        {"order past last", song(4), [] { return SetMusicControl(1, 5); }, ERR_BAD_ARGUMENT},
        {"repeat", nothing, [] { return SetMusicControl(2, 0); }, ENGINE_OK},
        {"music volume 129", nothing, [] { return SetMusicVolume(129, 1); }, ERR_BAD_ARGUMENT},
        {"effects volume 129", nothing, [] { return SetEffectsVolume(129, 1); }, ERR_BAD_ARGUMENT},
        {"null callback", nothing, [] { return SetStreamCallback(nullptr); }, ERR_BAD_ARGUMENT},
        {"init while output runs", outputOn, [] { return InitEngine(); }, ERR_REFUSED},
        {"reset state while output runs", outputOn, [] { return ResetEngineState(); }, ERR_BUSY},
        {"release without song", nothing, [] { return ReleaseSong(); }, ERR_NO_SONG},
    };
    for (const CallCase& c : cases) {
        ASSERT_EQ(InitEngine(), ENGINE_OK) << c.what;
        c.setup();
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // InitEngine is refused while output runs, so the flags a setup raised must be cleared
        // before the next case starts.
        engine.outputRunning = 0;
        engine.playing = 0;
        engine.song.channelCount = 0;
    }
}

TEST_F(ControlTest, RefusedCallsChangeNothing)
{
    engine.song.channelCount = 60;
    // 60 channels and 4 effect voices fill the 64 voices exactly; a fifth would make 65.
    ASSERT_EQ(SetEffectVoiceCount(4), 1);
    EXPECT_EQ(SetEffectVoiceCount(5), 0);
    EXPECT_EQ(engine.effectVoiceCount, 4);
    EXPECT_EQ(SetMixingRate(3999), ERR_BAD_ARGUMENT);
    EXPECT_EQ(engine.mixRate, 22050u);
    engine.song.channelCount = 0;
    // A count of 0 returns 0, as a refusal does, yet it takes effect: the count drops from 4 to 0.
    EXPECT_EQ(SetEffectVoiceCount(0), 0);
    EXPECT_EQ(engine.effectVoiceCount, 0);
}

TEST_F(ControlTest, EffectVoicesAreEnabled)
{
    ASSERT_EQ(SetEffectVoiceCount(3), 1);
    EXPECT_EQ(engine.voices[0].enabled, 0xFF);
    EXPECT_EQ(engine.voices[2].enabled, 0xFF);
    EXPECT_EQ(engine.voices[3].enabled, 0);
}

TEST_F(ControlTest, StartAndStopMusicVoices)
{
    // Effect voices come first, so with two of them channel c plays on voice 2 + c, and three
    // channels use voices 2 to 4.
    SetEffectVoiceCount(2);
    engine.song.channelCount = 3;
    engine.song.channelPan[0] = 13;
    engine.song.channelPan[2] = 51;
    engine.musicSynced = 1;
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    EXPECT_EQ(engine.playing, 1);
    EXPECT_EQ(engine.musicSynced, 0);
    EXPECT_EQ(engine.voices[2].pan, 13);
    EXPECT_EQ(engine.voices[4].pan, 51);
    EXPECT_EQ(engine.voices[4].enabled, 0xFF);
    EXPECT_EQ(engine.voices[5].enabled, 0);
    engine.voices[3].volume = 40;
    ASSERT_EQ(StopMusic(), ENGINE_OK);
    EXPECT_EQ(engine.playing, 0);
    EXPECT_EQ(engine.voices[3].enabled, 0);
    // Stopping disables the music voices but leaves their other fields, such as the volume, as
    // they were.
    EXPECT_EQ(engine.voices[3].volume, 40);
    EXPECT_EQ(engine.voices[0].enabled, 0xFF);
}

TEST_F(ControlTest, JumpToOrder)
{
    engine.song.channelCount = 4;
    engine.song.lastOrder = 4;
    // Before playback the current order is 255: "next" is order 0.
    ASSERT_EQ(SetMusicControl(1, 255), ENGINE_OK);
    // A jump leaves currentOrder one below the order asked for; for order 0 that wraps to 255 in a
    // byte, so the value looks unchanged.
    EXPECT_EQ(engine.player.currentOrder, 255);
    engine.player.currentOrder = 4;
    engine.player.rowEndMask = 3;
    // From order 4, "next" would be 5, past the last order, and the refusal must leave rowEndMask
    // alone.
    EXPECT_EQ(SetMusicControl(1, 255), ERR_BAD_ARGUMENT);
    EXPECT_EQ(engine.player.rowEndMask, 3);
    engine.musicSynced = 1;
    // 254 asks for the current order again: 4 is the target, so 3 is stored.
    ASSERT_EQ(SetMusicControl(1, 254), ENGINE_OK);
    EXPECT_EQ(engine.player.currentOrder, 3);
    EXPECT_EQ(engine.player.rowEndMask, 0);
    EXPECT_EQ(engine.musicSynced, 0);
    // 253 asks for the order before the current one: from 3 the target is 2, so 1 is stored.
    ASSERT_EQ(SetMusicControl(1, 253), ENGINE_OK);
    EXPECT_EQ(engine.player.currentOrder, 1);
    ASSERT_EQ(SetMusicControl(1, 0x100 + 2), ENGINE_OK);  // only the low byte counts
    EXPECT_EQ(engine.player.currentOrder, 1);
}

TEST_F(ControlTest, ResetDefaults)
{
    EXPECT_EQ(engine.mixOptions, 7);
    // Matches the tick length at 22050 Hz with tempo 120 and speed 48, the speed checked next.
    EXPECT_EQ(engine.samplesPerTick, 229);
    EXPECT_EQ(engine.song.initialSpeed, 48);
    EXPECT_EQ(engine.voices[63].instrument, 0x80);
    EXPECT_EQ(engine.voices[63].note, 0x7F);
    SetEffectVoiceCount(2);
    engine.voices[1].volume = 9;
    engine.voices[2].volume = 9;
    engine.song.songFlags = 3;
    // Any non-null position will do; it only has to be seen cleared by the reset.
    engine.player.readPosition = engine.song.orderList;
    ASSERT_EQ(ResetSong(), ENGINE_OK);
    EXPECT_EQ(engine.voices[1].volume, 9);  // effect voices are kept
    EXPECT_EQ(engine.voices[2].volume, 0);
    EXPECT_EQ(engine.voices[2].instrument, 0x80);
    // ResetSong sets speed 6, not the 48 that a fresh engine starts with.
    EXPECT_EQ(engine.song.initialSpeed, 6);
    EXPECT_EQ(engine.song.initialTempo, 125);
    EXPECT_EQ(engine.player.currentOrder, 0xFF);
    EXPECT_EQ(engine.song.songFlags, 0);
    EXPECT_EQ(engine.player.readPosition, nullptr);
}

TEST_F(ControlTest, TickLength)
{
    // In row mode the speed plays no part in the result: 22050 * 5 / (2 * 125) = 441.
    EXPECT_EQ(TickLength(22050, 125, 6, true), 441);
    // In event mode the values fit rate * 60 / (tempo * speed), rounded down: 1323000 / 5760 gives
    // 229.
    EXPECT_EQ(TickLength(22050, 120, 48, false), 229);
    // Out-of-range timing is clamped, never wrapped or divided by zero.
    EXPECT_EQ(TickLength(48000, 0, 6, true), 0xFFFF);
    EXPECT_EQ(TickLength(48000, 1, 6, true), 0xFFFF);
    EXPECT_EQ(TickLength(48000, 120, 0, false), 0xFFFF);
    // 2880000 / 43 is about 66976, too large for 16 bits, while tempo 44 gives 65454 and just
    // fits.
    EXPECT_EQ(TickLength(48000, 43, 1, false), 0xFFFF);
    EXPECT_EQ(TickLength(48000, 44, 1, false), 65454);

    engine.song.songFlags = SONG_ROW_PATTERNS;
    engine.player.tempo = 125;
    // Changing the rate also works out samplesPerTick again from the player's tempo: 44100 * 5 /
    // (2 * 125) = 882.
    ASSERT_EQ(SetMixingRate(44100), ENGINE_OK);
    EXPECT_EQ(engine.samplesPerTick, 882);
}

TEST_F(ControlTest, VersionInfo)
{
    const char* banner = nullptr;
    // Starts non-null so that the null stored by the successful call below can be seen.
    const char* driver = "x";
    EXPECT_EQ(GetVersionInfo(nullptr, &driver), ERR_BAD_ARGUMENT);
    EXPECT_EQ(GetVersionInfo(&banner, nullptr), ERR_BAD_ARGUMENT);
    EXPECT_NE(banner, nullptr);  // stored before the refusal
    ASSERT_EQ(GetVersionInfo(&banner, &driver), ENGINE_OK);
    EXPECT_EQ(driver, nullptr);
}

TEST_F(ControlTest, WorkBuffersAllocated)
{
    EXPECT_NE(engine.tables, nullptr);
    EXPECT_NE(engine.ringBuffer, nullptr);
    // Writing the last element of each buffer lets a memory checker report one that was allocated
    // too short.
    engine.ringBuffer[RING_BUFFER_SIZE - 1] = 1;
    engine.tables[TABLE_BUFFER_SIZE - 1] = 1;
    engine.mixBuffer[MIX_BUFFER_SIZE - 1] = 1;
    engine.mixRoutineArea[MIX_ROUTINE_AREA_SIZE - 1] = 1;
    engine.echoRoutineArea[ECHO_ROUTINE_AREA_SIZE - 1] = 1;
    ShutdownEngine();
    EXPECT_EQ(engine.tables, nullptr);
}

}  // namespace
