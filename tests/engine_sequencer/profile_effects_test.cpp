// Effect rules that differ between the two playback profiles: each case runs the
// same effect in classic and in tracker and checks what each profile promises.
#include <algorithm>
#include <cstdlib>

#include "effect_fixture.h"
#include "formats/fmt_s3m_common.h"
#include "formats/playback.h"
#include "sequencer/rows.h"
#include "sequencer/tracker_effects.h"

namespace tessel::test {
namespace {

// Carries the helper for choosing a profile on top of the effect fixture. The tests loop over both
// profiles and fold the two expectations into one check that compares a result with whether the
// profile is tracker.
class ProfileEffects : public EffectFixture {
protected:
    // Sets the profile and the source format together, since some rules depend on both; MOD is the
    // default because only a few cases care about the format.
    void Play(uint8_t profile, uint8_t source = SOURCE_MOD) { SetSongPlayback(profile, source); }
};

// Parameter 0xC2 asks for a cut at tick 2. Tracker is silent on tick 2 itself, classic one tick
// later, on tick 3.
TEST_F(ProfileEffects, NoteCutSilencesOnItsTickInTracker)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        Play(profile);
        Voice().volume = Voice().baseVolume = 40;
        // 99 lies outside the six ticks that are run, so it means no cut yet; if the volume never
        // reaches 0 it stays and fails the check for either profile.
        unsigned cutAt = 99;
        for (unsigned tick = 0; tick < 6 && cutAt == 99; ++tick) {
            Run(Extended, 0xC2, tick);
            if (Voice().volume == 0) cutAt = tick;
        }
        EXPECT_EQ(cutAt, profile == PROFILE_TRACKER ? 2u : 3u) << int(profile);
    }
}

// With parameter 0x4F the position moves by 4 in both profiles; only the moment of reading
// differs. Tracker reads position 0 and leaves the period at 3424, while classic has already moved
// and bends it.
TEST_F(ProfileEffects, WavesAreReadBeforeTheyMoveInTracker)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        Play(profile);
        Voice().basePeriod = Voice().period = 3424;
        Voice().vibratoPosition = 0;
        Run(Vibrato, 0x4F, 1);
        EXPECT_EQ(Voice().vibratoPosition, 4);
        // Position 0 of the sine is no offset; the original engine moves first.
        EXPECT_EQ(Voice().period == 3424, profile == PROFILE_TRACKER) << int(profile);
    }
}

// Waveform 1 is a ramp, so five steps show both its direction and its starting point. The offsets
// are periods, where a larger number is a lower pitch: they grow from 0 in tracker and shrink from
// a positive value in classic.
TEST_F(ProfileEffects, RampDownVibratoLowersThePitchFromTheNoteInTracker)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        Play(profile);
        Voice().basePeriod = Voice().period = 3424;
        Voice().vibratoPosition = 0;
        Voice().vibratoWaveform = 1;
        std::vector<int> offsets;
        for (unsigned tick = 1; tick <= 5; ++tick) {
            Run(Vibrato, 0x4F, tick);
            offsets.push_back(Voice().period - 3424);
        }
        if (profile == PROFILE_TRACKER) {
            // From the note's own pitch, ever lower (a longer period).
            EXPECT_EQ(offsets[0], 0);
            for (size_t k = 1; k < offsets.size(); ++k) EXPECT_GT(offsets[k], offsets[k - 1]);
        } else {
            // The original table starts at its top and falls toward the note.
            EXPECT_GT(offsets[0], 0);
            for (size_t k = 1; k < offsets.size(); ++k) EXPECT_LT(offsets[k], offsets[k - 1]);
        }
    }
}

// At the default speed of 6, the first six ticks are row 0, the seventh begins row 1 and the
// thirteenth begins row 2. Tracker keeps the bent period across the first boundary because the
// next row has vibrato too; classic does not.
TEST_F(ProfileEffects, VibratoOffsetLastsIntoARowThatGoesOnWithIt)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        // Each profile needs fresh voices and an empty instrument table, and AddInstrument would
        // otherwise overwrite a slot that still owns its block. The profile is chosen after this,
        // once the state has been reset.
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        SetPattern(0, Pattern(3)
                          .Add(0, {.effect = Vibrato, .param = 0x4F, .instrument = 1, .note = 49})
                          .Add(1, {.effect = Vibrato, .param = 0})
                          .Bytes());
        Play(profile);
        Tick(6);
        const uint16_t vibrated = Channel(0).period;
        // Without a real offset here, the tracker comparison below would hold even if the vibrato
        // did nothing.
        ASSERT_NE(vibrated, Channel(0).basePeriod);
        Tick();  // row 1 goes on with the vibrato
        EXPECT_EQ(Channel(0).period == vibrated, profile == PROFILE_TRACKER) << int(profile);
        Tick(6);  // row 2 holds nothing: the note's own pitch again
        EXPECT_EQ(Channel(0).period, Channel(0).basePeriod) << int(profile);
    }
}

// The seventh tick is the first of an empty row. Tracker is back at the base volume there, while
// classic still plays the volume the tremolo left behind.
TEST_F(ProfileEffects, TremoloOffsetGoesWithTheRowAfterItInTracker)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        SetPattern(0, Pattern(2).Add(0, {.effect = Tremolo, .param = 0x4F, .instrument = 1, .note = 49}).Bytes());
        Play(profile);
        Tick(6);
        const uint8_t base = Channel(0).baseVolume;
        ASSERT_NE(Channel(0).volume, base);  // the tremolo is at work at the row's end
        Tick();  // row 1 holds nothing
        EXPECT_EQ(Channel(0).volume == base, profile == PROFILE_TRACKER) << int(profile);
    }
}

// The MOD trackers play a tremolo row's first tick at the channel's own
// volume; the classic rules hold the wave's last value into it.
TEST_F(ProfileEffects, TremoloRowStartsAtTheChannelsVolumeInModTracker)
{
    const struct {
        uint8_t profile, source;
        bool plain;
    } cases[] = {{PROFILE_TRACKER, SOURCE_MOD, true}, {PROFILE_CLASSIC, SOURCE_MOD, false}};
    for (const auto& c : cases) {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        SetPattern(0, Pattern(2)
                          .Add(0, {.effect = Tremolo, .param = 0x4F, .instrument = 1, .note = 49})
                          .Add(1, {.effect = Tremolo, .param = 0})
                          .Bytes());
        Play(c.profile, c.source);
        Tick(6);
        const uint8_t base = Channel(0).baseVolume;
        const uint8_t waved = Channel(0).volume;
        ASSERT_NE(waved, base);
        Tick();  // row 1's first tick
        EXPECT_EQ(Channel(0).volume, c.plain ? base : waved) << int(c.profile) << " " << int(c.source);
        Tick();  // and the wave goes on
        EXPECT_NE(Channel(0).volume, base) << int(c.profile) << " " << int(c.source);
    }
}

// The volume heard on each tick of two tremolo rows (volume 32, speed 4, depth 8),
// as the reference player renders these formats: S3M and IT swing by half as
// much as XM, every one plays the wave on a row's first tick, IT moves it on then
// too (with the older effects not), and the ramps and squares differ.
TEST_F(ProfileEffects, TremoloLevelsPerTickByFormat)
{
    const struct {
        const char* name;
        uint8_t source;
        bool oldEffects;
        uint8_t waveform;
        bool noteOnRowOne;
        uint8_t levels[12];
    } cases[] = {
        {"it sine", SOURCE_IT, false, 0, false, {32, 38, 43, 47, 48, 47, 43, 38, 32, 26, 21, 17}},
        {"it old effects", SOURCE_IT, true, 0, false, {32, 32, 38, 43, 47, 48, 47, 47, 43, 38, 32, 26}},
        {"s3m sine", SOURCE_S3M, false, 0, false, {32, 32, 38, 43, 47, 48, 47, 47, 43, 38, 32, 26}},
        {"xm sine", SOURCE_XM, false, 0, false, {32, 32, 44, 54, 61, 63, 61, 61, 54, 44, 32, 19}},
        // XM's tracker plays waveform 3 as the sine.
        {"xm random", SOURCE_XM, false, 3, false, {32, 32, 44, 54, 61, 63, 61, 61, 54, 44, 32, 19}},
        {"it ramp", SOURCE_IT, false, 1, false, {48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26}},
        {"s3m ramp", SOURCE_S3M, false, 1, false, {32, 32, 30, 28, 26, 24, 22, 22, 20, 18, 48, 46}},
        {"xm ramp", SOURCE_XM, false, 1, false, {32, 32, 36, 40, 44, 48, 52, 52, 56, 60, 32, 28}},
        {"it square", SOURCE_IT, false, 2, false, {48, 48, 48, 48, 48, 48, 48, 48, 32, 32, 32, 32}},
        {"s3m square", SOURCE_S3M, false, 2, false, {48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 16, 16}},
        // A new note on the second row: IT's wave runs on, S3M's starts again.
        {"it new note", SOURCE_IT, false, 0, true, {32, 38, 43, 47, 48, 47, 43, 38, 32, 26, 21, 17}},
        {"s3m new note", SOURCE_S3M, false, 0, true, {32, 32, 38, 43, 47, 48, 32, 32, 38, 43, 47, 48}},
        // S4x's bit that keeps the wave across notes: S3M restarts it all the same.
        {"s3m new note, kept", SOURCE_S3M, false, 4, true, {32, 32, 38, 43, 47, 48, 32, 32, 38, 43, 47, 48}},
        {"xm new note, kept", SOURCE_XM, false, 4, true, {32, 32, 44, 54, 61, 63, 61, 61, 54, 44, 32, 19}},
    };
    for (const auto& c : cases) {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        Cell second{.effect = Tremolo, .param = 0};
        if (c.noteOnRowOne) second = {.effect = Tremolo, .param = 0, .instrument = 1, .note = 49, .volume = 32};
        // The waveform is set by its command on a row before the note.
        SetPattern(0, Pattern(3)
                          .Add(0, {.effect = Extended, .param = 0x70 + c.waveform})
                          .Add(1, {.effect = Tremolo, .param = 0x48, .instrument = 1, .note = 49, .volume = 32})
                          .Add(2, second)
                          .Bytes());
        Play(PROFILE_TRACKER, c.source);
        engine.trackerSong.itOldEffects = c.oldEffects;
        Tick(6);
        for (unsigned tick = 0; tick < 12; ++tick) {
            Tick();
            EXPECT_EQ(Channel(0).volume, c.levels[tick]) << c.name << ", tick " << tick;
        }
    }
}

// Waveform 3 at speed 1: a sine would climb slowly over these ticks; the random
// wave jumps up and down within the sine's reach, and again so the next time.
TEST_F(ProfileEffects, RandomWaveJumpsWithinItsDepthTheSameEachPlaying)
{
    const struct {
        const char* name;
        uint8_t source;
        uint8_t effect, waveformCommand;
    } cases[] = {
        {"mod tremolo", SOURCE_MOD, Tremolo, 0x70},
        {"s3m tremolo", SOURCE_S3M, Tremolo, 0x70},
        {"it tremolo", SOURCE_IT, Tremolo, 0x70},
        {"mod vibrato", SOURCE_MOD, Vibrato, 0x40},
        {"s3m vibrato", SOURCE_S3M, Vibrato, 0x40},
        {"it vibrato", SOURCE_IT, Vibrato, 0x40},
    };
    constexpr unsigned TICKS = 18;
    for (const auto& c : cases) {
        // The swing from the note's volume or pitch on each tick of three rows.
        auto play = [&](uint8_t waveform) {
            Restart();
            RowSong(1, {0}, 0);
            AddInstrument(0, 1);
            SetPattern(0, Pattern(4)
                              .Add(0, {.effect = Extended, .param = c.waveformCommand + waveform})
                              .Add(1, {.effect = c.effect, .param = 0x18, .instrument = 1, .note = 49, .volume = 32})
                              .Add(2, {.effect = c.effect, .param = 0})
                              .Add(3, {.effect = c.effect, .param = 0})
                              .Bytes());
            Play(PROFILE_TRACKER, c.source);
            Tick(6);
            std::vector<int> swings;
            for (unsigned tick = 0; tick < TICKS; ++tick) {
                Tick();
                const VoiceRecord& voice = Channel(0);
                swings.push_back(c.effect == Tremolo ? voice.volume - 32 : voice.period - voice.basePeriod);
            }
            return swings;
        };
        int reach = 0;
        for (int swing : play(0)) reach = std::max(reach, std::abs(swing));
        const std::vector<int> random = play(3);
        EXPECT_EQ(play(3), random) << c.name;
        unsigned turns = 0;
        for (unsigned tick = 0; tick < TICKS; ++tick) {
            EXPECT_LE(std::abs(random[tick]), reach) << c.name << ", tick " << tick;
            if (tick >= 2 && (random[tick] - random[tick - 1]) * (random[tick - 1] - random[tick - 2]) < 0) ++turns;
        }
        EXPECT_GE(turns, 5u) << c.name;
    }
}

// A cell with a note delay: the trackers read its note and volume on the tick the
// note starts; the classic rules read them with the row (MOD keeps that too).
TEST_F(ProfileEffects, DelayedCellWaitsForItsTickInTracker)
{
    const struct {
        uint8_t profile, source;
        bool waits;
    } cases[] = {{PROFILE_TRACKER, SOURCE_S3M, true}, {PROFILE_TRACKER, SOURCE_XM, true},
                 {PROFILE_TRACKER, SOURCE_MOD, false}, {PROFILE_CLASSIC, SOURCE_S3M, false}};
    for (const auto& c : cases) {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        SetPattern(0, Pattern(2)
                          .Add(0, {.instrument = 1, .note = 49})
                          .Add(1, {.effect = Extended, .param = 0xD2, .instrument = 0, .note = 61, .volume = 20})
                          .Bytes());
        Play(c.profile, c.source);
        Tick(6);
        const uint8_t volume = Channel(0).volume;
        ASSERT_NE(volume, 20);
        for (unsigned tick = 0; tick < 3; ++tick) {
            Tick();
            const bool started = !c.waits || tick == 2;
            EXPECT_EQ(Channel(0).volume, started ? 20 : volume) << int(c.source) << ", tick " << tick;
            EXPECT_EQ(Channel(0).note, started ? 60 : 48) << int(c.source) << ", tick " << tick;
        }
    }
}

// An offset with a note starts the note there; alone it leaves the playing
// sample where it is in the trackers, and moves it by the original rules.
TEST_F(ProfileEffects, SampleOffsetWithoutANoteMovesNothingInTracker)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1, 0x10000);
        SetPattern(0, Pattern(2)
                          .Add(0, {.effect = SampleOffset, .param = 0x20, .instrument = 1, .note = 49})
                          .Add(1, {.effect = SampleOffset, .param = 0x40})
                          .Bytes());
        Play(profile, SOURCE_IT);
        Tick();
        EXPECT_EQ(Channel(0).position, 0x2000u) << int(profile);
        Tick(6);
        EXPECT_EQ(Channel(0).position, profile == PROFILE_TRACKER ? 0x2000u : 0x4000u) << int(profile);
        EXPECT_EQ(Channel(0).offsetMemory, 0x40) << int(profile);
    }
}

TEST_F(ProfileEffects, PanningScaleByFormat)
{
    struct Case {
        uint8_t profile, source, param, pan;
    };
    const Case cases[] = {
        {PROFILE_TRACKER, SOURCE_MOD, 0x00, 0},  {PROFILE_TRACKER, SOURCE_MOD, 0x80, 32},
        {PROFILE_TRACKER, SOURCE_MOD, 0xFF, 64}, {PROFILE_TRACKER, SOURCE_S3M, 0x80, 64},
        {PROFILE_TRACKER, SOURCE_IT, 0xC0, 48},  {PROFILE_CLASSIC, SOURCE_IT, 0xC0, 188},
        {PROFILE_CLASSIC, SOURCE_MOD, 0x80, 64}, {PROFILE_CLASSIC, SOURCE_MOD, 0xFF, 160},
    };
    for (const Case& c : cases) {
        Play(c.profile, c.source);
        Run(SetPanning, c.param, 0);
        EXPECT_EQ(Voice().pan, c.pan) << int(c.profile) << " " << int(c.source) << " " << int(c.param);
    }
}

TEST_F(ProfileEffects, RetriggerChangesTheVolumeOnEachRetrigger)
{
    Play(PROFILE_TRACKER);
    struct Case {
        uint8_t change, before, after;
    };
    const Case cases[] = {{0x1, 30, 29}, {0x5, 30, 14}, {0x6, 30, 20}, {0x7, 30, 15}, {0x8, 30, 30},
                          {0x9, 30, 31}, {0xD, 60, 64}, {0xE, 30, 45}, {0xF, 40, 64}, {0x4, 5, 0}};
    for (const Case& c : cases) {
        Voice().volume = Voice().baseVolume = c.before;
        Voice().sampleStart = 0;
        Voice().position = 500;
        // A note on the row's first tick starts the count.
        StartTrackerNote(&Voice());
        for (unsigned tick = 0; tick < 3; ++tick) Run(RetriggerSlide, c.change << 4 | 3, tick);
        EXPECT_EQ(Voice().position, 500u) << "no retrigger before its interval";
        Run(RetriggerSlide, c.change << 4 | 3, 3);
        EXPECT_EQ(Voice().position, 0u);
        EXPECT_EQ(Voice().volume, c.after) << int(c.change);
        EXPECT_EQ(Voice().baseVolume, c.after);
    }
}

TEST_F(ProfileEffects, SpeedTempoAndTheirSlides)
{
    Play(PROFILE_TRACKER);
    engine.mixRate = 44100;
    struct Case {
        uint8_t command, param, tick, tempoBefore, tempo, speed;
    };
    // A tempo slide goes down for 0x0x and up for 0x1x, not on tick 0, and stops at the limits: 40
    // less 15 ends at 32, 250 plus 15 at 255. A speed of 0 is ignored under these rules.
    const Case cases[] = {
        {TempoSlide, 0x05, 1, 125, 120, 6},   {TempoSlide, 0x15, 2, 125, 130, 6},
        {TempoSlide, 0x05, 0, 125, 125, 6},   {TempoSlide, 0x0F, 1, 40, 32, 6},
        {TempoSlide, 0x1F, 1, 250, 255, 6},   {SetTempo, 0x20, 0, 125, 32, 6},
        {SetSpeed, 0x40, 0, 125, 125, 64},    {SetSpeed, 0xFF, 0, 125, 125, 255},
        {SetSpeed, 0x00, 0, 125, 125, 6},     {SetSpeedTempo, 0x00, 0, 125, 125, 6},
    };
    for (const Case& c : cases) {
        engine.player.speed = 6;
        engine.player.tempo = c.tempoBefore;
        // The tick length must match the starting tempo, because commands that leave the tempo
        // alone are still checked against this formula. At tempo 125 it is 220500 / 250 = 882
        // frames.
        engine.samplesPerTick = static_cast<uint16_t>(44100u * 5 / (2 * c.tempoBefore));
        Run(c.command, c.param, c.tick);
        EXPECT_EQ(engine.player.tempo, c.tempo) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(engine.player.speed, c.speed) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(engine.playing, 1);
        EXPECT_EQ(engine.samplesPerTick, 44100u * 5 / (2 * engine.player.tempo)) << int(c.command);
        // The countdown takes the new speed too, so the row that holds the command already lasts
        // that long.
        if (c.command == SetSpeed) {
            EXPECT_EQ(engine.player.tickCountdown, c.speed);
        }
    }
    // The original rules stop the song on speed 0.
    Play(PROFILE_CLASSIC);
    Run(SetSpeedTempo, 0, 0);
    EXPECT_EQ(engine.playing, 0);
}

// The high digit moves the pan up and the low digit down, clamped to 0 to 64: 60 plus 15 ends at
// 64 and 3 less 15 at 0. Surround is a marker, not a position, so a slide must leave it as it is.
TEST_F(ProfileEffects, PanningSlideStaysInRange)
{
    Play(PROFILE_TRACKER);
    struct Case {
        uint8_t param, before, after;
    };
    const Case cases[] = {{0x30, 30, 33}, {0x05, 30, 25}, {0xF0, 60, 64}, {0x0F, 3, 0}, {0x30, PAN_SURROUND, PAN_SURROUND}};
    for (const Case& c : cases) {
        Voice().pan = c.before;
        Run(PanningSlide, c.param, 0);
        EXPECT_EQ(Voice().pan, c.before) << "no slide on the row's first tick";
        Run(PanningSlide, c.param, 1);
        EXPECT_EQ(Voice().pan, c.after) << int(c.param);
    }
}

// A volume byte from VOLUME_COLUMN_PAN upward sets the pan to the rest, here 20. The volume of 30
// from row 0 must survive, which shows that the byte was not taken as a volume as well.
TEST_F(ProfileEffects, S3mVolumeColumnPans)
{
    AddInstrument(0, 1);
    SetPattern(0, Pattern(2)
                      .Add(0, {.instrument = 1, .note = 49, .volume = 30})
                      .Add(1, {.volume = VOLUME_COLUMN_PAN + 20})
                      .Bytes());
    Play(PROFILE_TRACKER, SOURCE_S3M);
    Tick(6);
    ASSERT_EQ(Channel(0).volume, 30);
    Tick();
    EXPECT_EQ(Channel(0).pan, 20);
    EXPECT_EQ(Channel(0).volume, 30);
}

TEST_F(ProfileEffects, S3mCommandsMapToTheWideCommands)
{
    struct Case {
        unsigned command, param;
        uint8_t classicEffect, classicParam, trackerEffect, trackerParam;
    };
    const Case cases[] = {
        {CMD_A, 0x40, SetSpeedTempo, 32, SetSpeed, 0x40},
        {CMD_A, 0x20, SetSpeedTempo, 0x20, SetSpeedTempo, 0x20},
        {CMD_A, 0x00, SetSpeedTempo, 0, SetSpeedTempo, 0},
        {20, 0x20, SetSpeedTempo, 32, SetTempo, 32},
        {20, 0x96, SetSpeedTempo, 0x96, SetSpeedTempo, 0x96},
        {20, 0x05, 0, 0, TempoSlide, 0x05},
        {20, 0x1A, 0, 0, TempoSlide, 0x1A},
        {20, 0x10, 0, 0, 0, 0},
        {17, 0x23, Extended, 0x93, RetriggerSlide, 0x23},
        {17, 0x83, Extended, 0x93, RetriggerSlide, 0x83},
        {17, 0x03, Extended, 0x93, RetriggerSlide, 0x03},
        {17, 0x00, Extended, 0x90, RetriggerSlide, 0x00},
        {16, 0x04, 0, 0, PanningSlide, 0x40},
        {16, 0x30, 0, 0, PanningSlide, 0x03},
        {16, 0xF3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
            Play(profile, SOURCE_S3M);
            const MappedEffect mapped = MapS3mCommand(c.command, c.param, false);
            const bool tracker = profile == PROFILE_TRACKER;
            EXPECT_EQ(mapped.effect, tracker ? c.trackerEffect : c.classicEffect) << c.command << " " << c.param;
            EXPECT_EQ(mapped.param, tracker ? c.trackerParam : c.classicParam) << c.command << " " << c.param;
        }
    }
}

// Both orders play the same four-row pattern, so the command under test is met twice in the eight
// rows. Even a command that stops the song, such as speed 0 in classic, must give a finite length
// above zero.
TEST_F(ProfileEffects, EverySpeedAndTempoValueEndsTheSong)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        for (unsigned command : {SetSpeedTempo, SetSpeed, SetTempo, TempoSlide}) {
            for (unsigned value = 0; value < 256; ++value) {
                Restart();
                RowSong(1, {0, 0}, 1);
                engine.mixRate = 11025;
                SetPattern(0, Pattern(4).Add(1, {.effect = int(command), .param = int(value)}).Bytes());
                Play(profile);
                engine.player.tickCountdown = 1;
                const uint64_t frames = MeasureSongFrames(1);
                // Eight rows at most, of at most 255 ticks of at most 65535 frames.
                EXPECT_GT(frames, 0u);
                EXPECT_LE(frames, 8u * 255 * 65535) << command << " " << value;
            }
        }
    }
}

// Volume 33 and pan 20 lie away from the ends of their ranges, so a change in either direction
// would show and not be hidden by clamping.
TEST_F(ProfileEffects, UnknownCommandNumbersPlayNothing)
{
    Play(PROFILE_TRACKER);
    Voice().volume = 33;
    Voice().pan = 20;
    for (unsigned command = EFFECT_COMMAND_COUNT; command < 256; ++command) Run(command, 0xFF, 1);
    EXPECT_EQ(Voice().volume, 33);
    EXPECT_EQ(Voice().pan, 20);
    EXPECT_EQ(engine.playing, 1);
}

}  // namespace
}  // namespace tessel::test
