// Instruments with tracker extras: long envelopes, sustain loops, the two fade
// rules, carry, global volumes, the pitch envelope and auto-vibrato.
#include <cmath>
#include <vector>

#include "formats/extras.h"
#include "formats/playback.h"
#include "sequencer/tracker_instruments.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

// These tests run the per-tick envelope pass by hand on one voice and compare what it leaves in
// the voice with figures worked out from the extras. SetUp makes a one-instrument song in the
// tracker profile, hangs extras on instrument 0 and starts channel 0 on it. A test then fills in
// the extras and calls Run, which makes one pass a tick and keeps the level, fade and step after
// each. Position in the envelopes lives in the engine, so a second Run goes on where the first
// stopped. Writing KEY_OFF to the voice's note between two runs releases it, and Start begins a
// new note.
class TrackerInstruments : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        RowSong(1, {0}, 0);
        engine.playing = 0;  // the pass runs whether or not a song plays
        SetSongPlayback(PROFILE_TRACKER, SOURCE_IT);
        AddInstrument(0, 1);
        extras = NewInstrumentExtras(0, 1);
        // A failure here ends SetUp, and googletest then skips the test body, so no test reaches a
        // null `extras`.
        ASSERT_NE(extras, nullptr);
        Start();
    }
    void TearDown() override
    {
        DetachedExtras detached{};
        DetachExtras(&detached);
        FreeDetachedExtras(&detached);
        SongFixture::TearDown();
    }
    void Start()
    {
        VoiceRecord& voice = Channel(0);
        voice.instrument = 0;
        voice.sampleIndex = 0;
        voice.note = 60;
        // A step of exactly 1.0, 65536 in 16.16 fixed point, is the unbent base the pitch and
        // vibrato tests measure from.
        voice.stepInteger = 1;
        voice.stepFraction = 0;
        ResetEnvelopes(&voice);
    }
    static void Points(ExtraEnvelope* envelope, std::vector<EnvelopePoint> points, uint8_t flags)
    {
        envelope->count = static_cast<uint8_t>(points.size());
        // The points are copied unchecked, so a test must not give more than the envelope's array
        // holds. Loop and sustain indices are left as they were.
        for (size_t k = 0; k < points.size(); ++k) envelope->points[k] = points[k];
        envelope->flags = flags;
    }
    // Per tick: the volume level, the fade level and the step.
    struct Heard {
        std::vector<int> level, fade;
        std::vector<uint32_t> step;
    };
    Heard Run(unsigned ticks)
    {
        Heard heard;
        for (unsigned i = 0; i < ticks; ++i) {
            RunEnvelopes();
            const VoiceRecord& voice = Channel(0);
            heard.level.push_back(voice.volumeEnvelope);
            heard.fade.push_back(voice.fadeVolume);
            // Integer and fraction join into one 16.16 number, so steps can be compared by plain
            // subtraction: 1 and 0x8000 give 0x18000, one and a half.
            heard.step.push_back((uint32_t{voice.stepInteger} << 16) | voice.stepFraction);
        }
        return heard;
    }
    InstrumentExtras* extras = nullptr;
};

TEST_F(TrackerInstruments, AllTwentyFivePointsAreFollowed)
{
    std::vector<EnvelopePoint> points;
    // Odd points are all 60 while even ones climb by 4 from one to the next, so a point skipped or
    // misread shows in the level.
    for (unsigned k = 0; k < 25; ++k)
        points.push_back({static_cast<uint16_t>(4 * k), static_cast<uint8_t>(k % 2 ? 60 : 2 * k)});
    Points(&extras->volume, points, XENV_ON);
    Heard heard = Run(100);
    // Point 20 (value 40) at tick 80, half-way to point 21 (60) at tick 82,
    // and the last point (48) held after tick 96.
    EXPECT_EQ(heard.level[80], 40 * 256);
    EXPECT_EQ(heard.level[82], 50 * 256);
    EXPECT_EQ(heard.level[96], 48 * 256);
    EXPECT_EQ(heard.level[99], 48 * 256);
}

// A loop over 0..12 ticks: XM goes back on reaching tick 12, playing the loop
// start's value there; IT plays tick 12's own value first.
TEST_F(TrackerInstruments, EnvelopeLoopsGoBackAtOrAfterTheirEndPoint)
{
    const struct {
        uint8_t source;
        std::vector<unsigned> full;  // the ticks at full level
    } cases[] = {{SOURCE_XM, {0, 12, 24, 36}}, {SOURCE_IT, {0, 12, 13, 25, 26, 38, 39}}};
    for (const auto& c : cases) {
        SetSongPlayback(PROFILE_TRACKER, c.source);
        Points(&extras->volume, {{0, 64}, {6, 16}, {12, 64}}, XENV_ON | XENV_LOOP);
        extras->volume.loopStart = 0;
        extras->volume.loopEnd = 2;
        Start();
        Heard heard = Run(40);
        std::vector<unsigned> full;
        for (unsigned t = 0; t < 40; ++t)
            if (heard.level[t] == 64 * 256) full.push_back(t);
        EXPECT_EQ(full, c.full) << "source " << +c.source;
    }
}

TEST_F(TrackerInstruments, SustainLoopRepeatsWhileHeldThenTheEnvelopeRunsOut)
{
    Points(&extras->volume, {{0, 64}, {4, 32}, {8, 64}, {12, 0}}, XENV_ON | XENV_SUSTAIN);
    extras->volume.sustainStart = 1;
    extras->volume.sustainEnd = 2;
    Heard held = Run(40);
    for (unsigned t = 4; t < 40; ++t) {
        EXPECT_GE(held.level[t], 32 * 256) << "tick " << t;
        EXPECT_LE(held.level[t], 64 * 256) << "tick " << t;
    }
    // The loop goes 4..8 and back: tick 4 + 5n is at the loop's low point.
    EXPECT_EQ(held.level[9], 32 * 256);
    EXPECT_EQ(held.level[39], 32 * 256);
    // Tick 39 played position 4, so the ten ticks after key-off cover positions 5 to 14, past the
    // last point at 12, whose value is 0.
    Channel(0).note = KEY_OFF;
    Heard released = Run(10);
    EXPECT_EQ(released.level.back(), 0);
}

TEST_F(TrackerInstruments, EachFormatsFadeRule)
{
    struct Case {
        const char* what;
        uint8_t rule;
        uint8_t volumeFlags;
        int firstFadingTick;  // after key-off; -1: silent at once
    } cases[] = {
        {"fade at key-off", FADE_AT_KEY_OFF, XENV_ON, 0},
        {"no envelope, fade at key-off: silent", FADE_AT_KEY_OFF, 0, -1},
        // Reaches its end at its tick 10 and fades from the tick after.
        {"fade after an ending envelope", FADE_AFTER_ENVELOPE, XENV_ON, 10},
        {"fade after a looping envelope: at key-off", FADE_AFTER_ENVELOPE, XENV_ON | XENV_LOOP, 0},
        {"fade without envelope: at key-off", FADE_AFTER_ENVELOPE, 0, 0},
    };
    for (const Case& c : cases) {
        Restart();
        Points(&extras->volume, {{0, 64}, {10, 64}}, c.volumeFlags);
        extras->fadeRule = c.rule;
        extras->fadeout = 1000;
        Run(1);
        Channel(0).note = KEY_OFF;
        Heard heard = Run(14);
        if (c.firstFadingTick < 0) {
            EXPECT_EQ(heard.level[0], 0) << c.what;
            continue;
        }
        for (int t = 0; t < 14; ++t)
            EXPECT_EQ(heard.fade[t] < 16384, t >= c.firstFadingTick) << c.what << ", tick " << t;
    }
}

// An IT note whose envelope has run out fades though its key is still down;
// an XM note waits for its key-off, and so does an IT note of a carried envelope.
TEST_F(TrackerInstruments, EndedEnvelopeFadesTheHeldNoteInIt)
{
    const struct {
        uint8_t source, rule, flags;
        int firstFadingTick;  // -1: none
    } cases[] = {{SOURCE_IT, FADE_AFTER_ENVELOPE, XENV_ON, 11},
                 {SOURCE_IT, FADE_AFTER_ENVELOPE, XENV_ON | XENV_CARRY, -1},
                 {SOURCE_XM, FADE_AT_KEY_OFF, XENV_ON, -1}};
    for (const auto& c : cases) {
        Restart();
        SetSongPlayback(PROFILE_TRACKER, c.source);
        Points(&extras->volume, {{0, 64}, {10, 64}}, c.flags);
        extras->fadeRule = c.rule;
        extras->fadeout = 1000;
        Heard heard = Run(16);
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(heard.fade[t] < 16384, c.firstFadingTick >= 0 && t >= c.firstFadingTick)
                << "source " << +c.source << ", flags " << +c.flags << ", tick " << t;
    }
}

TEST_F(TrackerInstruments, CarriedEnvelopeGoesOnAcrossNotes)
{
    for (bool carry : {false, true}) {
        Restart();
        Points(&extras->volume, {{0, 0}, {20, 40}}, XENV_ON | (carry ? XENV_CARRY : 0));
        Run(10);
        Start();
        Heard heard = Run(1);
        // Ten ticks played positions 0 to 9 at 2 a tick. A carried envelope goes on at position 10
        // with 20, a fresh one starts again at 0.
        EXPECT_EQ(heard.level[0], carry ? 20 * 256 : 0) << "carry " << carry;
    }
}

TEST_F(TrackerInstruments, GlobalVolumesScaleTheLevel)
{
    struct Case {
        uint8_t instrument, sample;
        int level;
    } cases[] = {{128, 64, 16384}, {64, 64, 8192}, {128, 32, 8192}, {64, 32, 4096}, {0, 64, 0}};
    for (const Case& c : cases) {
        Restart();
        extras->globalVolume = c.instrument;
        ExtrasSample(extras, 0)->globalVolume = c.sample;
        EXPECT_EQ(Run(1).level[0], c.level) << +c.instrument << " " << +c.sample;
    }
}

TEST_F(TrackerInstruments, PitchEnvelopeBendsTheStepAndComesBack)
{
    // Up an octave (value 32 above the centre is 16 semitones: 24 of them is 48).
    Points(&extras->pitch, {{0, 32}, {4, 56}, {8, 32}}, XENV_ON);
    Heard heard = Run(12);
    EXPECT_EQ(heard.step[0], 65536u);
    // The exact 65536 expected again at tick 8 means the bend is taken from the base step each
    // time; bending the last result would let rounding pile up.
    EXPECT_NEAR(heard.step[4], 65536 * 2, 2);
    EXPECT_EQ(heard.step[8], 65536u);
}

TEST_F(TrackerInstruments, AutoVibratoDeviationGrowsOverTheSweep)
{
    struct Case {
        uint8_t kind, sweep;
        unsigned fullAt;  // the tick from which the swing is full
    } cases[] = {{SWEEP_TICKS, 16, 16}, {SWEEP_RATE, 32, 64}, {SWEEP_TICKS, 0, 0}};
    for (const Case& c : cases) {
        Restart();
        SampleExtras* sample = ExtrasSample(extras, 0);
        sample->vibratoWaveform = WAVE_SQUARE;
        sample->vibratoDepth = 8;
        sample->vibratoRate = 128;  // up on one tick, down on the next
        sample->vibratoSweepKind = c.kind;
        sample->vibratoSweep = c.sweep;
        Heard heard = Run(80);
        // Up on even ticks, down on odd ones; the swing is the distance from the note.
        const double full = 65536 * std::exp2(8 / 768.0) - 65536;
        // The depth counts in 1/768 octave, so equal bends up and down are unequal distances in
        // the step: about 475 up and 471 down for a depth of 8. With a tolerance of 1 each
        // direction needs its own figure.
        const double fullDown = 65536 - 65536 * std::exp2(-8 / 768.0);
        std::vector<double> swing;
        for (unsigned t = 0; t < 80; ++t)
            swing.push_back(t % 2 ? 65536.0 - heard.step[t] : heard.step[t] - 65536.0);
        for (unsigned t = c.fullAt + 1; t < 80; ++t)
            EXPECT_NEAR(swing[t], t % 2 ? fullDown : full, 1) << "sweep " << +c.sweep << " tick " << t;
        if (c.fullAt == 0) continue;
        EXPECT_LT(swing[1], full / 4) << "sweep " << +c.sweep;
        EXPECT_GT(swing[c.fullAt / 2], swing[1]) << "sweep " << +c.sweep;
        // The margin is wider than the tolerance of 1 above, so a swing already full half-way
        // through the sweep fails.
        EXPECT_LT(swing[c.fullAt / 2], full - 1.5) << "sweep " << +c.sweep;
    }
}

TEST_F(TrackerInstruments, EffectStepsStayTheBaseOfTheBend)
{
    SampleExtras* sample = ExtrasSample(extras, 0);
    sample->vibratoWaveform = WAVE_SQUARE;
    sample->vibratoDepth = 64;
    sample->vibratoRate = 128;
    Run(3);
    // A slide sets a new step between ticks: the bend moves with it.
    Channel(0).stepInteger = 2;
    Channel(0).stepFraction = 0;
    Heard heard = Run(2);
    // Depth 64 is 64/768 octave, one semitone. One tick up and one down multiply the base by e^x
    // and e^-x with x = ln 2 / 12, so their sum is twice the base times cosh x, about 262,581,
    // whichever comes first. Keeping the old base of 65536 would give half that.
    EXPECT_NEAR(heard.step[0] + heard.step[1], 2 * 131072.0 * std::cosh(std::log(2.0) / 12), 8);
}

TEST_F(TrackerInstruments, ClassicProfileIgnoresTheExtras)
{
    SetSongPlayback(PROFILE_CLASSIC, SOURCE_IT);
    Points(&extras->volume, {{0, 10}, {4, 10}}, XENV_ON);
    extras->globalVolume = 0;
    // Either extra would show if it were read: the envelope would give 10 * 256 = 2560, the global
    // volume 0.
    EXPECT_EQ(Run(3).level, (std::vector<int>{16384, 16384, 16384}));
}

TEST_F(TrackerInstruments, OutOfRangeEnvelopesAreClampedBeforeTheyPlay)
{
    // In turn: every index and the count too large, no points at all, a loop that ends before it
    // starts with a sustain start past the last point, and loops of a single point.
    struct Case {
        uint8_t count, loopStart, loopEnd, sustainStart, sustainEnd;
    } cases[] = {{255, 200, 250, 255, 254}, {0, 0, 0, 0, 0}, {3, 2, 1, 9, 0}, {25, 24, 24, 24, 24}};
    for (const Case& c : cases) {
        Restart();
        ExtraEnvelope& volume = extras->volume;
        volume = {XENV_ON | XENV_LOOP | XENV_SUSTAIN, c.count, c.loopStart, c.loopEnd,
                  c.sustainStart, c.sustainEnd, {}};
        for (unsigned k = 0; k < EXTRA_ENVELOPE_POINTS; ++k)
            volume.points[k] = {static_cast<uint16_t>(3 * k), static_cast<uint8_t>(200 + k)};
        ExtrasSample(extras, 0)->globalVolume = 255;
        ClampExtras(extras);
        EXPECT_LE(volume.count, EXTRA_ENVELOPE_POINTS);
        // With no points no index can be below the count, so the envelope has to be off
        // altogether.
        if (volume.count == 0) {
            EXPECT_EQ(volume.flags, 0);
        } else {
            for (uint8_t index :
                 {volume.loopStart, volume.loopEnd, volume.sustainStart, volume.sustainEnd})
                EXPECT_LT(index, volume.count);
        }
        Heard heard = Run(100);
        // The run is repeated after key-off because the sustain loop holds only until then; what
        // follows it must stay in bounds as well.
        Channel(0).note = KEY_OFF;
        Heard released = Run(100);
        for (int level : heard.level) EXPECT_LE(level, 16384);
        for (int level : released.level) EXPECT_LE(level, 16384);
    }
}

}  // namespace
}  // namespace tessel::test
