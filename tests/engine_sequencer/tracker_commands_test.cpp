// The tracker profile's commands with counters and memories, tick by tick in
// small songs: what each format's tracker plays (the expectations were read off
// renders of the same songs by an established player).
#include <string>

#include "formats/playback.h"
#include "sequencer/tracker_effects.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

constexpr unsigned SPEED = 6;

// One row of a one-channel song: the command, its parameter, and whether a note starts.
struct Row {
    unsigned effect, param;
    bool note;
};

class TrackerCommands : public SongFixture {
protected:
    void Song(const std::vector<Row>& rows, uint8_t source)
    {
        Restart();
        RowSong(1, {0}, 0);
        AddInstrument(0, 1);
        Pattern pattern(static_cast<unsigned>(rows.size()) + 1);
        for (unsigned r = 0; r < rows.size(); ++r) {
            Cell cell{.effect = static_cast<int>(rows[r].effect), .param = static_cast<int>(rows[r].param)};
            if (rows[r].note) {
                cell.instrument = 1;
                cell.note = 49;
            }
            pattern.Add(r, cell);
        }
        SetPattern(0, pattern.Bytes());
        SetSongPlayback(PROFILE_TRACKER, source);
        engine.song.initialSpeed = SPEED;
        engine.song.initialTempo = 125;
        engine.player.currentOrder = 255;
        engine.player.tickCountdown = 1;
    }

    // Each tick of the rows, one character: 'r' the sample (re)started, '.' not.
    std::string Restarts(unsigned rows)
    {
        std::string out;
        for (unsigned t = 0; t < rows * SPEED; ++t) {
            Tick();
            out += Channel(0).restarted ? 'r' : '.';
            Channel(0).restarted = 0;
        }
        return out;
    }

    // Each tick, 'x' heard and '.' silent.
    std::string Heard(unsigned rows)
    {
        std::string out;
        for (unsigned t = 0; t < rows * SPEED; ++t) {
            Tick();
            out += Channel(0).volume != 0 ? 'x' : '.';
        }
        return out;
    }

    TrackerVoice& Tracker() { return engine.trackerVoices[engine.effectVoiceCount]; }
};

// Retriggers in rows apart from the notes: Q03 or R03 in rows 1, 3 and 5, a
// note in rows 0 and 6, then an interval of 5.
std::vector<Row> AfterANote()
{
    return {{0, 0, true},           {RetriggerSlide, 0x03, false}, {0, 0, false},
            {RetriggerSlide, 0x03, false}, {0, 0, false},          {RetriggerSlide, 0x03, false},
            {0, 0, true},           {RetriggerSlide, 0x05, false}};
}

TEST_F(TrackerCommands, RetriggerCountsAcrossRowsFromTheNote)
{
    struct Case {
        const char* name;
        uint8_t source;
        std::vector<Row> rows;
        const char* restarts;
    };
    const Case cases[] = {
        // IT and S3M: the note's tick does not count; rows without a note go on counting.
        {"it", SOURCE_IT,
         {{RetriggerSlide, 0x04, true}, {RetriggerSlide, 0x04, false}, {RetriggerSlide, 0x04, false},
          {RetriggerSlide, 0x04, true}},
         "r...r." "..r..." "r...r." "r...r."},
        // XM counts the note's tick: the first retrigger comes a tick sooner.
        {"xm", SOURCE_XM,
         {{RetriggerSlide, 0x04, true}, {RetriggerSlide, 0x04, false}, {RetriggerSlide, 0x04, false},
          {RetriggerSlide, 0x04, true}},
         "r..r.." ".r...r" "...r.." "r..r.."},
        // Parameter 0 goes on with the last one.
        {"it memory", SOURCE_IT, {{RetriggerSlide, 0x03, true}, {RetriggerSlide, 0x00, false}},
         "r..r.." "r..r.."},
        {"xm memory", SOURCE_XM, {{RetriggerSlide, 0x03, true}, {RetriggerSlide, 0x00, false}},
         "r.r..r" "..r..r"},
        // After a note of a row without it: IT retriggers at once, S3M counts from
        // there, XM goes on with its count from before the note.
        {"it after a note", SOURCE_IT, AfterANote(), "r....." "r..r.." "......" "r..r.." "......" "r..r.." "r....." "r....r"},
        {"s3m after a note", SOURCE_S3M, AfterANote(), "r....." "...r.." "......" "r..r.." "......" "r..r.." "r....." ".....r"},
        {"xm after a note", SOURCE_XM, AfterANote(), "r....." "...r.." "......" "r..r.." "......" "r..r.." "r....." "..r..."},
        // An interval of 0 retriggers on every tick, but not in XM.
        {"it every tick", SOURCE_IT, {{RetriggerSlide, 0x80, true}}, "rrrrrr"},
        {"xm interval 0", SOURCE_XM, {{RetriggerSlide, 0x80, true}}, "r....."},
    };
    for (const Case& c : cases) {
        Song(c.rows, c.source);
        EXPECT_EQ(Restarts(static_cast<unsigned>(c.rows.size())), c.restarts) << c.name;
    }
}

TEST_F(TrackerCommands, RetriggerVolumeChangeAndItsMemory)
{
    struct Case {
        const char* name;
        uint8_t source;
        std::vector<Row> rows;
        uint8_t volume;  // after the rows, from the sample's 40
    };
    const Case cases[] = {
        // XM keeps each nibble: R02 goes on lowering the volume by R5x's 16.
        {"xm nibble", SOURCE_XM, {{RetriggerSlide, 0x52, true}, {RetriggerSlide, 0x02, false}}, 0},
        // IT and S3M keep the whole parameter: Q02 changes nothing.
        {"it whole", SOURCE_IT, {{RetriggerSlide, 0x52, true}, {RetriggerSlide, 0x02, false}}, 8},
        {"it zero", SOURCE_IT, {{RetriggerSlide, 0x93, true}, {RetriggerSlide, 0x00, false}}, 43},
    };
    for (const Case& c : cases) {
        Song(c.rows, c.source);
        Tick(static_cast<unsigned>(c.rows.size()) * SPEED);
        EXPECT_EQ(Channel(0).volume, c.volume) << c.name;
    }
}

TEST_F(TrackerCommands, TremorPhasesOfEachFormat)
{
    // Then a row without it, and a note.
    const std::vector<Row> rows = {{Tremor, 0x21, true}, {Tremor, 0x21, false}, {Tremor, 0x00, false},
                                   {Tremor, 0x12, true}, {Tremor, 0x03, false}, {0, 0, false},
                                   {0, 0, true}};
    struct Case {
        uint8_t source;
        const char* heard;
    };
    const Case cases[] = {
        // IT: x heard, y silent, each phase counted down.
        {SOURCE_IT, "xx.xx." "xx.xx." "xx.xx." "x..x.." "x...x." "xxxxxx" "xxxxxx"},
        // XM: a tick more of each, the row's first tick keeps the phase, and
        // the silence it ends in lasts until a note.
        {SOURCE_XM, "xxxx.." ".xxx.." ".xxx.." "xxx..." ".x...." "......" "xxxxxx"},
        // S3M: a tick more of each, in a cycle counted from the note.
        {SOURCE_S3M, "xxx..x" "xx..xx" "x..xxx" "xx...x" "....x." "xxxxxx" "xxxxxx"},
    };
    for (const Case& c : cases) {
        Song(rows, c.source);
        EXPECT_EQ(Heard(static_cast<unsigned>(rows.size())), c.heard) << int(c.source);
        // The note's own volume is kept through the silent ticks.
        EXPECT_EQ(Channel(0).baseVolume, 40);
    }
}

TEST_F(TrackerCommands, XmTremorSilenceHoldsThroughVolumeCommandsWhichMoveTheVolumeBeneath)
{
    struct Case {
        const char* name;
        Row command;  // in the row after the tremor ends silent
        const char* heard;
        uint8_t volume;  // heard once the tremor plays it again, from the sample's 40
    };
    const Case cases[] = {
        {"set", {SetVolume, 0x20, false}, "xxx..." "..xx.." "......" "...xxx" "xxxxxx", 0x20},
        {"slide", {VolumeSlide, 0x04, false}, "xxx..." "..xx.." "......" "...xxx" "xxxxxx", 40 - 5 * 4},
        {"fine slide", {Extended, 0xB8, false}, "xxx..." "..xx.." "......" "...xxx" "xxxxxx", 40 - 8},
        {"none", {0, 0, false}, "xxx..." "..xx.." "......" "...xxx" "xxxxxx", 40},
    };
    for (const Case& c : cases) {
        Song({{Tremor, 0x13, true}, {Tremor, 0x00, false}, c.command, {Tremor, 0x31, false}, {0, 0, false}}, SOURCE_XM);
        EXPECT_EQ(Heard(5), c.heard) << c.name;
        EXPECT_EQ(Channel(0).volume, c.volume) << c.name;
    }
}

TEST_F(TrackerCommands, ExtraFinePortamentoMovesAQuarterOfAFineStepOnce)
{
    // X13 up, X10 with its memory, X22 down, X20 with the down memory, X10 again.
    const std::vector<Row> rows = {{0, 0, true},
                                   {ExtraFinePortamento, 0x13, false},
                                   {ExtraFinePortamento, 0x10, false},
                                   {ExtraFinePortamento, 0x22, false},
                                   {ExtraFinePortamento, 0x20, false},
                                   {ExtraFinePortamento, 0x10, false}};
    const int changes[] = {-12, -12, 8, 8, -12};
    Song(rows, SOURCE_XM);
    engine.song.minPeriod = 0;
    engine.song.maxPeriod = 65000;
    Tick(SPEED);
    uint16_t before = Channel(0).period;
    for (unsigned r = 1; r < rows.size(); ++r) {
        Tick();
        const uint16_t first = Channel(0).period;
        EXPECT_EQ(int(first) - int(before), changes[r - 1]) << r;
        // Only the row's first tick slides.
        Tick(SPEED - 1);
        EXPECT_EQ(Channel(0).period, first) << r;
        before = first;
    }
}

TEST_F(TrackerCommands, PanningCommands)
{
    struct Case {
        const char* name;
        uint8_t source;
        std::vector<Row> rows;
        uint8_t panBefore, panAfter;
    };
    const Case cases[] = {
        // Steps of a 0..255 pan: one step a tick adds up where a 0..64 step would round to none.
        {"wide right", SOURCE_XM, {{WidePanningSlide, 0x30, true}}, 32, 36},
        {"wide left", SOURCE_XM, {{WidePanningSlide, 0x01, true}}, 32, 31},
        {"wide memory", SOURCE_XM,
         {{WidePanningSlide, 0x01, true}, {WidePanningSlide, 0x00, false}, {WidePanningSlide, 0x00, false},
          {WidePanningSlide, 0x00, false}},
         32, 27},
        {"wide to the edge", SOURCE_XM, {{WidePanningSlide, 0xF0, true}}, 60, 64},
        {"wide surround stays", SOURCE_XM, {{WidePanningSlide, 0xF0, true}}, PAN_SURROUND | 32, PAN_SURROUND | 32},
        // Fine slides move once, on the row's first tick.
        {"fine right", SOURCE_IT, {{0, 0, true}, {FinePanningSlide, 0x40, false}}, 32, 36},
        {"fine left to 0", SOURCE_IT, {{0, 0, true}, {FinePanningSlide, 0x04, false}}, 2, 0},
        {"surround on, from the centre", SOURCE_IT, {{0, 0, true}, {Surround, 1, false}}, 20, PAN_SURROUND | 32},
        {"surround off", SOURCE_IT, {{0, 0, true}, {Surround, 1, false}, {Surround, 0, false}}, 20, 32},
        // The panbrello swings round the pan; its last swing stays after it.
        {"panbrello quarter", SOURCE_IT,
         {{PanbrelloWaveform, 0, true}, {Panbrello, 0x68, false}, {Panbrello, 0x00, false}, {0, 0, false}}, 32, 48},
    };
    for (const Case& c : cases) {
        Song(c.rows, c.source);
        Tick();
        Channel(0).pan = c.panBefore;
        Tick(static_cast<unsigned>(c.rows.size()) * SPEED - 1);
        EXPECT_EQ(Channel(0).pan, c.panAfter) << c.name;
    }
}

TEST_F(TrackerCommands, PanbrelloWaveforms)
{
    struct Case {
        unsigned waveform;
        uint8_t quarter, half, threeQuarters;  // the pan at those points of a cycle of 64 ticks
    };
    const Case cases[] = {{0, 48, 32, 16}, {1, 40, 32, 24}, {2, 48, 16, 16}};
    for (const Case& c : cases) {
        std::vector<Row> rows = {{PanbrelloWaveform, c.waveform, true}};
        for (unsigned r = 0; r < 11; ++r) rows.push_back({Panbrello, 0x48, false});
        Song(rows, SOURCE_IT);
        Tick(SPEED);
        Channel(0).pan = 32;
        // The cycle starts on the next row; each tick moves a 64th of it.
        Tick(17);
        EXPECT_NEAR(Channel(0).pan, c.quarter, 1) << c.waveform;
        Tick(16);
        EXPECT_NEAR(Channel(0).pan, c.half, 1) << c.waveform;
        Tick(16);
        EXPECT_NEAR(Channel(0).pan, c.threeQuarters, 1) << c.waveform;
    }
}

// Wave 3 holds each random value for as many ticks as the speed, within the
// depth's reach, and plays the same values again the next time.
TEST_F(TrackerCommands, PanbrelloRandomValueHoldsForTheSpeedsTicks)
{
    auto play = [&] {
        std::vector<Row> rows = {{PanbrelloWaveform, 3, true}};
        for (unsigned r = 0; r < 4; ++r) rows.push_back({Panbrello, 0x4F, false});
        Song(rows, SOURCE_IT);
        Tick(SPEED);
        Channel(0).pan = 32;
        std::vector<int> pans;
        for (unsigned t = 0; t < 4 * SPEED; ++t) {
            Tick();
            pans.push_back(Channel(0).pan);
        }
        return pans;
    };
    const std::vector<int> pans = play();
    EXPECT_EQ(play(), pans);
    unsigned changes = 0;
    for (unsigned t = 0; t < pans.size(); ++t) {
        EXPECT_NEAR(pans[t], 32, 30) << t;
        if (t % 4 != 0) EXPECT_EQ(pans[t], pans[t - 1]) << t;
        else if (t > 0 && pans[t] != pans[t - 1]) ++changes;
    }
    EXPECT_GE(changes, 3u);
}

}  // namespace
}  // namespace tessel::test
