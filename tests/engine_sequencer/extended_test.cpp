// The sub-commands of the Extended effect.
#include <vector>

#include "effect_fixture.h"

namespace tessel::test {
namespace {

using Extended = EffectFixture;

TEST_F(Extended, FinePortamentosActOnTheFirstTickOnly)
{
    // The high nibble picks the direction and the low one counts 16 units per step: 0x12 moves 32
    // up in pitch, 5000 to 4968. The limits of the ordinary slides hold here too, so 2000 - 240
    // stops at 1814.
    struct Case {
        uint8_t param;
        unsigned tick;
        uint16_t before, after;
    };
    for (Case c : {Case{0x12, 0, 5000, 4968}, Case{0x1F, 0, 2000, 1814}, Case{0x22, 0, 5000, 5032},
                   Case{0x2F, 0, 13600, 13696}, Case{0x12, 1, 5000, 5000}}) {
        Restart();
        Voice().period = Voice().basePeriod = c.before;
        // The qualifier is needed because the fixture alias above hides the effect constant of the
        // same name.
        Run(tessel::Extended, c.param, c.tick);
        EXPECT_EQ(Voice().period, c.after) << int(c.param);
        EXPECT_EQ(Voice().basePeriod, c.after) << int(c.param);
        EXPECT_FALSE(Cleared());
    }
}

TEST_F(Extended, FineVolumeSlides)
{
    // Sub-command 0xA adds its argument and 0xB subtracts it, on the first tick alone. 62 + 5 is
    // held at 64 and 3 - 5 at 0.
    struct Case {
        uint8_t param;
        unsigned tick;
        uint8_t before, after;
    };
    for (Case c : {Case{0xA5, 0, 62, 64}, Case{0xA5, 0, 10, 15}, Case{0xB5, 0, 3, 0},
                   Case{0xB2, 0, 10, 8}, Case{0xA5, 1, 10, 10}}) {
        Restart();
        Voice().volume = Voice().baseVolume = c.before;
        Run(tessel::Extended, c.param, c.tick);
        EXPECT_EQ(Voice().volume, c.after) << int(c.param);
        EXPECT_EQ(Voice().baseVolume, c.after) << int(c.param);
        EXPECT_FALSE(Cleared());
    }
}

// The volume after each tick of a row of `speed` ticks with the effect set.
std::vector<int> VolumesOverRow(VoiceRecord& voice, uint8_t param, unsigned speed)
{
    engine.player.speed = static_cast<uint8_t>(speed);
    // The volume is set once for the whole row, so a cut made on one tick stays visible on the
    // ticks after it.
    voice.volume = voice.baseVolume = 50;
    voice.effectCommand = tessel::Extended;
    voice.effectParam = param;
    std::vector<int> volumes;
    for (unsigned tick = 0; tick < speed; ++tick) {
        // The countdown starts at the full speed and reaches 1 on the last tick. The loop sets it
        // by hand, since RunEffects is called here without the sequencer's own tick.
        engine.player.tickCountdown = static_cast<uint8_t>(speed - tick);
        RunEffects();
        volumes.push_back(voice.volume);
    }
    return volumes;
}

TEST_F(Extended, NoteCutFromTheTickAfterItsArgument)
{
    EXPECT_EQ(VolumesOverRow(Voice(), 0xC0, 6), (std::vector<int>{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(VolumesOverRow(Voice(), 0xC2, 6), (std::vector<int>{50, 50, 50, 0, 0, 0}));
    // The cut for argument 3 would fall on tick 3, but a row of three ticks ends with tick 2, so
    // the volume survives.
    EXPECT_EQ(VolumesOverRow(Voice(), 0xC3, 3), (std::vector<int>{50, 50, 50}));
}

TEST_F(Extended, RetriggerRestartsEveryIntervalFromTickZero)
{
    engine.player.speed = 6;
    Voice().sampleStart = 0;
    Voice().effectCommand = tessel::Extended;
    Voice().effectParam = 0x93;
    std::vector<unsigned> restartedOn;
    for (unsigned tick = 0; tick < 6; ++tick) {
        // The position is moved off the sample start before each tick, so finding 0 afterwards
        // proves a restart on that very tick.
        Voice().position = 50;
        RunAt(tick);
        if (Voice().position == 0) restartedOn.push_back(tick);
    }
    EXPECT_EQ(restartedOn, (std::vector<unsigned>{0, 3}));
    Voice().position = 50;
    // An interval of 0 restarts nothing, not even on tick 0.
    Run(tessel::Extended, 0x90, 0);
    EXPECT_EQ(Voice().position, 50u);
}

TEST_F(Extended, SettingsThatActOnce)
{
    // The cleared flag separates settings that remove themselves after acting from sub-commands
    // that stay on the voice, such as 0x8F, which sets the pan and remains.
    struct Case {
        uint8_t param;
        bool cleared;
    };
    for (Case c : {Case{0x30, true}, Case{0x47, true}, Case{0x42, true}, Case{0x75, true},
                   Case{0xE3, true}, Case{0x8F, false}, Case{0x00, false}, Case{0xF0, false}}) {
        Run(tessel::Extended, c.param, 0);
        EXPECT_EQ(Cleared(), c.cleared) << int(c.param);
        // Sub-commands without a case of their own are checked only for whether the effect was
        // cleared.
        switch (c.param >> 4) {
        case VibratoWaveform:
            EXPECT_EQ(Voice().vibratoWaveform, c.param & 3);
            // Bit 2 of the argument sets the mask and the low two bits choose the waveform: 0x47
            // gives waveform 3 with 0xFF, 0x42 gives waveform 2 with 0. A note start returns the
            // position to 0 when the mask is 0 and keeps it when the mask is 0xFF.
            EXPECT_EQ(Voice().vibratoResetMask, (c.param & 4) ? 0xFF : 0);
            break;
        case TremoloWaveform:
            EXPECT_EQ(Voice().tremoloWaveform, 1);
            EXPECT_EQ(Voice().tremoloResetMask, 0xFF);
            break;
        case PatternDelay:
            EXPECT_EQ(engine.player.patternDelay, 3);
            break;
        case SetPanningCoarse:
            EXPECT_EQ(Voice().pan, 62);
            break;
        default:
            break;
        }
    }
}

// A row that delays its note: the sample starts on the tick the delay names.
class NoteDelayRows : public SongFixture {};

TEST_F(NoteDelayRows, DelayedNoteStartsOnItsTick)
{
    struct Case {
        uint8_t param;
        int startTick;  // -1: never within the row
    };
    // The argument is the tick itself: 2 starts the sample on the third tick and 0 on the first. A
    // delay of 7 lies beyond the six ticks played, so the note is lost.
    for (Case c : {Case{0xD2, 2}, Case{0xD0, 0}, Case{0xD7, -1}}) {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        SetPattern(0, Pattern(2)
                          .Add(0, {.effect = tessel::Extended, .param = c.param, .instrument = 1,
                                   .note = 61})
                          .Bytes());
        int started = -1;
        for (int tick = 0; tick < 6; ++tick) {
            Tick();
            // Only the first tick that finds the voice active is kept, since the mark stays at
            // 0xFF afterwards.
            if (started < 0 && Channel(0).active == 0xFF) started = tick;
        }
        EXPECT_EQ(started, c.startTick) << int(c.param);
        // The volume arrives even for 0xD7, whose note does not start: the instrument byte acts
        // apart from the delayed note.
        EXPECT_EQ(Channel(0).volume, 40) << int(c.param);  // default volume on the first tick
    }
}

}  // namespace
}  // namespace tessel::test
