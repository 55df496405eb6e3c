// New-note actions of IT instruments in the tracker profile: the note a new
// note leaves sounding on a voice past the channels, the duplicate check, the
// past-note commands, those voices running out, each note's pan and random
// variations, and the AM round trip.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/extras.h"
#include "it_image.h"
#include "loader_fixture.h"
#include "sequencer/new_note_actions.h"

using namespace tessel;

namespace {

class NewNoteActions : public EngineTest {};

constexpr uint32_t RATE = 22050;
constexpr uint32_t ROW_FRAMES = 1225;  // speed 3 at tempo 135, as BuildIt writes them
constexpr unsigned CMD_S = 19;

// A looped 64-value sample of one value: 0 plays silence.
ItSample LoopedSample(uint8_t value)
{
    ItSample s;
    s.flags = 0x01 | 0x10;
    s.length = 64;
    s.loopEnd = 64;
    s.data = std::vector<uint8_t>(64, value);
    return s;
}

ItInstrument Instrument(uint8_t sample, uint8_t action, uint8_t check = 0, uint8_t duplicate = 0)
{
    ItInstrument ins;
    std::fill(std::begin(ins.keyboard), std::end(ins.keyboard), sample);
    ins.newNoteAction = action;
    ins.duplicateCheck = check;
    ins.duplicateAction = duplicate;
    return ins;
}

// Held at full level until released, then down to 0 over 10 ticks; a fade
// takes 32 ticks.
ItInstrument HeldInstrument(uint8_t action, uint8_t check = 0, uint8_t duplicate = 0)
{
    ItInstrument ins = Instrument(1, action, check, duplicate);
    ins.volume = {0x05, 3, 0, 0, 0, 1, {{64, 0}, {64, 2}, {0, 12}}};
    ins.fadeout = 32;
    return ins;
}

struct Cell {
    unsigned channel;
    int note = -1;          // IT note number, -1 none
    unsigned instrument = 0;
    int volume = -1;
    unsigned command = 0, param = 0;
};

// Rows of cells as IT packs them, each cell with its own mask.
std::vector<uint8_t> Pack(const std::vector<std::vector<Cell>>& rows)
{
    std::vector<uint8_t> packed;
    for (const std::vector<Cell>& row : rows) {
        for (const Cell& c : row) {
            uint8_t mask = static_cast<uint8_t>((c.note >= 0 ? 1 : 0) | (c.instrument ? 2 : 0) |
                                                (c.volume >= 0 ? 4 : 0) | (c.command ? 8 : 0));
            packed.push_back(static_cast<uint8_t>((c.channel + 1) | 0x80));
            packed.push_back(mask);
            if (c.note >= 0) packed.push_back(static_cast<uint8_t>(c.note));
            if (c.instrument) packed.push_back(static_cast<uint8_t>(c.instrument));
            if (c.volume >= 0) packed.push_back(static_cast<uint8_t>(c.volume));
            if (c.command) {
                packed.push_back(static_cast<uint8_t>(c.command));
                packed.push_back(static_cast<uint8_t>(c.param));
            }
        }
        packed.push_back(0);
    }
    return packed;
}

// An instrument-mode song of the instruments over samples 1 (loud) and 2
// (silent), playing `rows` once.
Image Song(std::vector<ItInstrument> instruments, const std::vector<std::vector<Cell>>& rows)
{
    ItSong song;
    song.flags = 0x0C;
    song.samples = {LoopedSample(100), LoopedSample(0)};
    song.instruments = std::move(instruments);
    song.patterns.push_back({static_cast<unsigned>(rows.size()), Pack(rows)});
    return BuildIt(song);
}

// Rows of a song: cells on some, the rest empty.
std::vector<std::vector<Cell>> Rows(unsigned count, std::vector<std::pair<unsigned, Cell>> cells)
{
    std::vector<std::vector<Cell>> rows(count);
    for (const auto& [row, cell] : cells) rows[row].push_back(cell);
    return rows;
}

std::vector<int> RowPeaks(unsigned rows, std::vector<int16_t>* all = nullptr)
{
    return RenderRowPeaks(rows, RATE, ROW_FRAMES, all);
}

// The voices past the channels that sound, in slot order.
std::vector<const VoiceRecord*> PastVoices()
{
    std::vector<const VoiceRecord*> voices;
    for (unsigned slot = PastVoicesStart(); slot < VOICE_COUNT; ++slot)
        if (engine.voices[slot].active) voices.push_back(&engine.voices[slot]);
    return voices;
}

const TrackerVoice& StateOf(const VoiceRecord* voice) { return engine.trackerVoices[voice - engine.voices]; }

// Plays the song to the end of `rows` rows, then one tick.
void PlayRows(unsigned rows)
{
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    std::vector<int16_t> frames(2 * (ROW_FRAMES * rows + 410));
    ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), ROW_FRAMES * rows + 410), ENGINE_OK);
    StopOfflineRender();
}

}  // namespace

TEST_F(NewNoteActions, ReleasedNoteSoundsOnUnderTheNewNoteAsItsActionSays)
{
    struct Case {
        const char* what;
        uint8_t action;
        int silentFrom;  // first silent row, -1 none
    } cases[] = {
        {"cut", NNA_CUT, 4},
        {"continue", NNA_CONTINUE, -1},
        // Released: the envelope falls to 0 in 10 ticks (4 rows of 3 ticks).
        {"note off", NNA_NOTE_OFF, 8},
        // Fading with the sustain held: 32 ticks.
        {"note fade", NNA_NOTE_FADE, 15},
    };
    for (const Case& c : cases) {
        // The old note on row 0; row 4 starts a silent instrument's note over it.
        Image im = Song({HeldInstrument(c.action), Instrument(2, NNA_CUT)},
                        Rows(24, {{0, {0, 60, 1}}, {4, {0, 72, 2}}}));
        ASSERT_EQ(LoadImage(im), ENGINE_OK) << c.what;
        std::vector<int16_t> all;
        std::vector<int> peaks = RowPeaks(20, &all);
        const unsigned end = c.silentFrom < 0 ? 20u : static_cast<unsigned>(c.silentFrom);
        for (unsigned row = 0; row < 20; ++row) {
            if (row == 4 && c.action == NNA_CUT) continue;
            EXPECT_EQ(peaks[row] > 0, row < end) << c.what << ", row " << row;
        }
        if (c.action == NNA_CUT) {
            // The cut note falls to silence over the first millisecond of the new note's row.
            const size_t from = 2 * (4 * ROW_FRAMES + RATE / 1000 + 1);
            EXPECT_GT(peaks[4], 0);
            EXPECT_TRUE(std::all_of(all.begin() + static_cast<ptrdiff_t>(from), all.begin() + 2 * 5 * ROW_FRAMES,
                                    [](int16_t v) { return v == 0; }));
        }
        if (c.action == NNA_NOTE_FADE) {
            EXPECT_GT(peaks[6], peaks[10]) << "the fade falls";
        }
        if (c.action == NNA_CONTINUE) {
            EXPECT_EQ(peaks[19], peaks[2]) << "held as it was";
        }
        // Once silent, the note's voice has ended: none sounds for ever.
        EXPECT_EQ(PastVoices().size(), c.silentFrom < 0 ? 1u : 0u) << c.what;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(NewNoteActions, ClassicProfileCutsTheOldNote)
{
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    Image im = Song({HeldInstrument(NNA_CONTINUE), Instrument(2, NNA_CUT)},
                    Rows(8, {{0, {0, 60, 1}}, {4, {0, 72, 2}}}));
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    std::vector<int> peaks = RowPeaks(8);
    EXPECT_GT(peaks[3], 0);
    EXPECT_EQ(peaks[5], 0);
}

TEST_F(NewNoteActions, DelayedNoteLeavesTheOldNoteUntouchedUntilItStarts)
{
    // IT ticks last whole frames: speed 3 at tempo 135 gives 408 of them.
    constexpr unsigned TICK_FRAMES = 408;
    // Held on the envelope's point at tick 2, so that a release is heard on the next tick.
    ItInstrument onPoint = HeldInstrument(NNA_NOTE_OFF);
    onPoint.volume.sustainStart = 1;
    struct Case {
        const char* what;
        ItInstrument old;
        Cell delayed;  // on row 4, its note two ticks late
        int heard;     // what tick 15 holds of the old note's level, in percent
    } cases[] = {
        // Released as the delayed note starts: the envelope falls from tick 14.
        {"note off", onPoint, {0, 72, 2, -1, CMD_S, 0xD2}, 90},
        // The delayed cell's volume is the new note's, from tick 14.
        {"volume", Instrument(1, NNA_CUT), {0, 60, 1, 32, CMD_S, 0xD2}, 50},
    };
    for (const Case& c : cases) {
        Image im = Song({c.old, Instrument(2, NNA_CUT)}, Rows(8, {{0, {0, 60, 1}}, {4, c.delayed}}));
        ASSERT_EQ(LoadImage(im), ENGINE_OK) << c.what;
        std::vector<int16_t> all;
        RowPeaks(6, &all);
        auto tickPeak = [&](unsigned tick) {
            int peak = 0;
            for (size_t k = 2 * tick * TICK_FRAMES; k < 2 * (tick + 1) * TICK_FRAMES; ++k)
                peak = std::max(peak, std::abs(int{all[k]}));
            return peak;
        };
        const int held = tickPeak(11);
        ASSERT_GT(held, 0) << c.what;
        // The row's first two ticks play the old note as it was.
        EXPECT_EQ(tickPeak(12), held) << c.what;
        EXPECT_EQ(tickPeak(13), held) << c.what;
        const int later = tickPeak(15) * 100 / held;
        EXPECT_NEAR(later, c.heard, 6) << c.what;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(NewNoteActions, DuplicateCheckActsOnTheChannelsNotesOfTheSameInstrument)
{
    struct Case {
        const char* what;
        uint8_t check, action;
        int secondNote;
        size_t past;  // notes left sounding after row 4
        bool keyedOff, fading;
    } cases[] = {
        {"no check", DUPLICATE_OFF, DUPLICATE_CUT, 60, 1, false, false},
        {"same note, note off", DUPLICATE_NOTE, DUPLICATE_NOTE_OFF, 60, 1, true, false},
        {"other note", DUPLICATE_NOTE, DUPLICATE_NOTE_OFF, 62, 1, false, false},
        {"same sample, fade", DUPLICATE_SAMPLE, DUPLICATE_NOTE_FADE, 62, 1, false, true},
        {"same instrument, cut", DUPLICATE_INSTRUMENT, DUPLICATE_CUT, 62, 0, false, false},
    };
    for (const Case& c : cases) {
        Image im = Song({HeldInstrument(NNA_CONTINUE, c.check, c.action)},
                        Rows(8, {{0, {0, 60, 1}}, {4, {0, c.secondNote, 1}}}));
        ASSERT_EQ(LoadImage(im), ENGINE_OK) << c.what;
        PlayRows(4);
        std::vector<const VoiceRecord*> past = PastVoices();
        ASSERT_EQ(past.size(), c.past) << c.what;
        if (!past.empty()) {
            EXPECT_EQ(past[0]->note == KEY_OFF, c.keyedOff) << c.what;
            EXPECT_EQ(StateOf(past[0]).noteFade != 0, c.fading) << c.what;
            EXPECT_EQ(StateOf(past[0]).playedNote, 60) << c.what;
        }
        // The new note plays on the channel's own voice, untouched.
        EXPECT_TRUE(engine.voices[engine.effectVoiceCount].active) << c.what;
        EXPECT_NE(engine.voices[engine.effectVoiceCount].note, KEY_OFF) << c.what;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }

    // A duplicate among the notes already left: C, then D leaves C, then C
    // again cuts the C left behind and leaves the D.
    Image im = Song({HeldInstrument(NNA_CONTINUE, DUPLICATE_NOTE, DUPLICATE_CUT)},
                    Rows(8, {{0, {0, 60, 1}}, {2, {0, 62, 1}}, {4, {0, 60, 1}}}));
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    PlayRows(4);
    std::vector<const VoiceRecord*> past = PastVoices();
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(StateOf(past[0]).playedNote, 62);
}

TEST_F(NewNoteActions, PastNoteCommandsActOnTheNotesTheChannelLeft)
{
    struct Case {
        const char* what;
        uint8_t instrumentAction;
        unsigned firstRowParam;  // S7x beside the first note, 0: none
        unsigned laterParam;     // S7x on row 5, after the second note, 0: none
        size_t past;
        bool keyedOff, fading;
    } cases[] = {
        {"S70 cuts", NNA_CONTINUE, 0, 0x70, 0, false, false},
        {"S71 releases", NNA_CONTINUE, 0, 0x71, 1, true, false},
        {"S72 fades", NNA_CONTINUE, 0, 0x72, 1, false, true},
        {"S73 cuts the next time", NNA_CONTINUE, 0x73, 0, 0, false, false},
        {"S74 continues", NNA_CUT, 0x74, 0, 1, false, false},
        {"S75 releases", NNA_CUT, 0x75, 0, 1, true, false},
        {"S76 fades", NNA_CUT, 0x76, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        Cell first{0, 60, 1};
        if (c.firstRowParam) first.command = CMD_S, first.param = c.firstRowParam;
        std::vector<std::pair<unsigned, Cell>> cells = {{0, first}, {4, {0, 62, 1}}};
        if (c.laterParam) cells.push_back({5, {0, -1, 0, -1, CMD_S, c.laterParam}});
        Image im = Song({HeldInstrument(c.instrumentAction)}, Rows(8, cells));
        ASSERT_EQ(LoadImage(im), ENGINE_OK) << c.what;
        PlayRows(5);
        std::vector<const VoiceRecord*> past = PastVoices();
        ASSERT_EQ(past.size(), c.past) << c.what;
        if (!past.empty()) {
            EXPECT_EQ(past[0]->note == KEY_OFF, c.keyedOff) << c.what;
            EXPECT_EQ(StateOf(past[0]).noteFade != 0, c.fading) << c.what;
        }
        // The channel's own note is none of the commands' business.
        EXPECT_TRUE(engine.voices[engine.effectVoiceCount].active) << c.what;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(NewNoteActions, EnvelopeSwitchesTurnTheNotesEnvelopesOffAndOn)
{
    // Volume at half, pan envelope hard right; the sample plays at full volume.
    ItInstrument ins = Instrument(1, NNA_CUT);
    ins.volume = {0x01, 2, 0, 0, 0, 0, {{32, 0}, {32, 100}}};
    ins.pan = {0x01, 2, 0, 0, 0, 0, {{32, 0}, {32, 100}}};
    struct Case {
        unsigned param;
        unsigned volumeLevel, panLevel;
    } cases[] = {
        {0, 32 * 256, 64 * 256},
        {0x77, 64 * 256, 64 * 256},
        {0x79, 32 * 256, 32 * 256},
    };
    for (const Case& c : cases) {
        Cell cell{0, 60, 1};
        if (c.param) cell.command = CMD_S, cell.param = c.param;
        Image im = Song({ins}, Rows(8, {{0, cell}}));
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        PlayRows(1);
        const VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
        EXPECT_EQ(voice.volumeEnvelope, c.volumeLevel) << std::hex << c.param;
        EXPECT_EQ(voice.panEnvelope, c.panLevel) << std::hex << c.param;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
    // Switched off and on again on later rows, and on for an instrument whose
    // envelope is off.
    ins.volume.flags = 0;
    Image im = Song({ins}, Rows(8, {{0, {0, 60, 1, -1, CMD_S, 0x78}}, {2, {0, -1, 0, -1, CMD_S, 0x77}},
                                    {4, {0, -1, 0, -1, CMD_S, 0x78}}}));
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    const VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
    std::vector<unsigned> levels;
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    // Read in the middle of rows 0, 1, 3 and 5.
    std::vector<int16_t> frames(2 * ROW_FRAMES);
    ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), ROW_FRAMES / 2), ENGINE_OK);
    for (unsigned row = 0; row < 6; ++row) {
        if (row % 2 == 1 || row == 0) levels.push_back(voice.volumeEnvelope);
        ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), ROW_FRAMES), ENGINE_OK);
    }
    StopOfflineRender();
    EXPECT_EQ(levels, (std::vector<unsigned>{32 * 256, 32 * 256, 64 * 256, 32 * 256}));
}

TEST_F(NewNoteActions, QuietestLeftNoteGivesUpItsVoiceWhenNoneIsFree)
{
    // Two channels and 60 effect voices leave two voices past the channels.
    ASSERT_EQ(SetEffectVoiceCount(60), 1);
    Image im = Song({Instrument(1, NNA_CONTINUE)},
                    Rows(8, {{0, {0, 60, 1}}, {0, {1, 60, 1, 8}}, {1, {0, 62, 1}}, {1, {1, 62, 1, 8}},
                             {2, {0, 64, 1}}}));
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    PlayRows(2);
    std::vector<const VoiceRecord*> past = PastVoices();
    ASSERT_EQ(past.size(), 2u);
    // The loud first note of channel 0 stays; the quiet one of channel 1 made
    // way for channel 0's second, though it was left later.
    for (const VoiceRecord* voice : past) EXPECT_EQ(StateOf(voice).pastChannel, 1) << voice - engine.voices;
    std::vector<unsigned> notes;
    for (const VoiceRecord* voice : past) notes.push_back(StateOf(voice).playedNote);
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<unsigned>{60, 62}));
}

TEST_F(NewNoteActions, StormOfNotesStaysWithinTheVoicesAndEndsAndEffectsPlayOn)
{
    // Sixteen channels start a fading note on every row; the voices past them
    // run out after three rows.
    ASSERT_EQ(SetEffectVoiceCount(4), 1);
    std::vector<std::pair<unsigned, Cell>> cells;
    for (unsigned row = 0; row < 8; ++row)
        for (unsigned channel = 0; channel < 16; ++channel)
            cells.push_back({row, {channel, static_cast<int>(48 + row + channel), 1}});
    Image im = Song({HeldInstrument(NNA_NOTE_FADE)}, Rows(40, cells));
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    std::vector<uint8_t> values(64 + 32, 60);
    SampleRecord effect{};
    std::memcpy(effect.magic, "SAMP", 4);
    effect.chunkSize = 56;
    effect.length = 64;
    effect.loopEnd = 64;
    effect.flags = SAMPLE_LOOP;
    effect.c5Speed = 8363;
    effect.data = values.data();
    VoiceRecord* handle = PlayEffectSample(2, &effect, RATE_DEFAULT, 40, 32, 1);
    ASSERT_NE(handle, nullptr);

    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    std::vector<int16_t> frames(2 * ROW_FRAMES);
    size_t most = 0;
    for (unsigned row = 0; row < 32; ++row) {
        ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), ROW_FRAMES), ENGINE_OK);
        most = std::max(most, PastVoices().size());
        // The effect voices are never taken.
        EXPECT_TRUE(handle->active) << "row " << row;
        EXPECT_EQ(handle->data, values.data()) << "row " << row;
        EXPECT_EQ(handle->volume, 40) << "row " << row;
    }
    StopOfflineRender();
    EXPECT_EQ(most, VOICE_COUNT - 4u - 16u);
    // 24 rows after the last notes were left every one of them has faded out.
    EXPECT_TRUE(PastVoices().empty());
}

TEST_F(NewNoteActions, NotesTakeTheInstrumentsPanMovedByPitch)
{
    // The channel starts hard left; instrument 1 pans its notes to 44,
    // instrument 2 has no pan but moves by 16/8 pan steps a semitone from
    // C-5; instrument 3's sample has its own pan.
    ItInstrument panned = Instrument(1, NNA_CUT), pitched = Instrument(1, NNA_CUT), own = Instrument(3, NNA_CUT);
    panned.defaultPan = 44;
    pitched.pitchPanSeparation = 16;
    own.defaultPan = 44;
    ItSong song;
    song.flags = 0x0C;
    song.pans = std::vector<uint8_t>(64, 0);
    ItSample sampled = LoopedSample(100);
    sampled.pan = 0x80 | 10;
    song.samples = {LoopedSample(100), LoopedSample(0), sampled};
    song.instruments = {panned, pitched, own};
    struct Step {
        Cell cell;
        unsigned pan;
    } steps[] = {
        {{0, 60, 1}, 44},
        {{0, -1, 0, -1, 24, 0}, 0},  // X00: the channel's own pan
        {{0, 60, 0}, 44},            // each note takes the instrument's again
        {{0, 72, 2}, 24},            // from the channel's pan, not the last note's
        {{0, 72, 2}, 24},
        {{0, 48, 2}, 0},
        {{0, 60, 3}, 10},
    };
    std::vector<std::pair<unsigned, Cell>> cells;
    for (unsigned k = 0; k < std::size(steps); ++k) cells.push_back({2 * k, steps[k].cell});
    std::vector<std::vector<Cell>> rows = Rows(2 * std::size(steps) + 2, cells);
    song.patterns.push_back({static_cast<unsigned>(rows.size()), Pack(rows)});
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    std::vector<int16_t> frames(2 * 2 * ROW_FRAMES);
    ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), ROW_FRAMES), ENGINE_OK);
    for (const Step& step : steps) {
        EXPECT_EQ(engine.voices[engine.effectVoiceCount].pan, step.pan) << "note " << step.cell.note;
        ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), 2 * ROW_FRAMES), ENGINE_OK);
    }
    StopOfflineRender();
}

TEST_F(NewNoteActions, RandomVariationsStayInTheirRangesAndRepeat)
{
    ItInstrument ins = Instrument(1, NNA_CUT);
    ins.randomVolume = 50;
    ins.randomPan = 16;
    std::vector<std::pair<unsigned, Cell>> cells;
    for (unsigned row = 0; row < 16; ++row) cells.push_back({row, {0, 60, 1}});
    Image im = Song({ins}, Rows(20, cells));
    std::vector<int16_t> renders[2];
    for (std::vector<int16_t>& render : renders) {
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, RATE), ENGINE_OK);
        ASSERT_EQ(StartMusic(), ENGINE_OK);
        std::vector<int> volumes, pans;
        std::vector<int16_t> frames(2 * ROW_FRAMES);
        for (unsigned row = 0; row < 16; ++row) {
            ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), ROW_FRAMES), ENGINE_OK);
            render.insert(render.end(), frames.begin(), frames.end());
            const TrackerVoice& state = engine.trackerVoices[engine.effectVoiceCount];
            volumes.push_back(state.volumeSwing);
            pans.push_back(state.panSwing);
            // Never louder than full, never past the edges.
            EXPECT_LE(engine.voices[engine.effectVoiceCount].volumeEnvelope, 64 * 256);
            EXPECT_LE(engine.voices[engine.effectVoiceCount].panEnvelope, 64 * 256);
        }
        StopOfflineRender();
        for (int v : volumes) EXPECT_TRUE(v >= -50 && v <= 50) << v;
        for (int p : pans) EXPECT_TRUE(p >= -16 && p <= 16) << p;
        std::sort(volumes.begin(), volumes.end());
        std::sort(pans.begin(), pans.end());
        EXPECT_GT(std::unique(volumes.begin(), volumes.end()) - volumes.begin(), 4) << "the notes vary";
        EXPECT_GT(std::unique(pans.begin(), pans.end()) - pans.begin(), 4) << "the notes vary";
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
    EXPECT_TRUE(renders[0] == renders[1]) << "the same song renders the same";
}

TEST_F(NewNoteActions, AmCopyKeepsTheActionsAndRendersAlike)
{
    ItInstrument varied = HeldInstrument(NNA_NOTE_FADE);
    varied.defaultPan = 20;
    varied.pitchPanSeparation = -8;
    varied.randomVolume = 30;
    varied.randomPan = 10;
    ItInstrument odd = Instrument(2, 7, 9, 9);
    odd.randomVolume = 200;
    odd.randomPan = 99;
    odd.pitchPanSeparation = 100;
    std::vector<ItInstrument> instruments = {HeldInstrument(NNA_NOTE_OFF, DUPLICATE_NOTE, DUPLICATE_NOTE_FADE),
                                             varied, odd};
    std::vector<std::pair<unsigned, Cell>> cells;
    for (unsigned row = 0; row < 16; row += 2) {
        cells.push_back({row, {0, static_cast<int>(60 + row % 4), 1 + row / 2 % 2}});
        cells.push_back({row + 1, {1, 60, 1, -1, CMD_S, 0x71 + row / 2 % 2}});
        // A delayed cell over the note of row 0 and those of channel 0.
        cells.push_back({row + 1, {0, 62, 2, 48, CMD_S, 0xD1 + row / 2 % 2}});
    }
    Image im = Song(instruments, Rows(24, cells));
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        if (profile == PROFILE_TRACKER) {
            const InstrumentNotes& notes = engine.instrumentExtras[0]->notes;
            EXPECT_EQ(notes.newNoteAction, NNA_NOTE_OFF);
            EXPECT_EQ(notes.duplicateCheck, DUPLICATE_NOTE);
            EXPECT_EQ(notes.duplicateAction, DUPLICATE_NOTE_FADE);
            // Values beyond the format's are none of its actions.
            const InstrumentNotes& second = engine.instrumentExtras[1]->notes;
            EXPECT_EQ(second.pan, NOTE_PAN_ON | 20);
            EXPECT_EQ(second.pitchPanSeparation, -8);
            EXPECT_EQ(second.pitchPanCentre, 60);
            EXPECT_EQ(second.randomVolume, 30);
            EXPECT_EQ(second.randomPan, 10);
            const InstrumentNotes& clamped = engine.instrumentExtras[2]->notes;
            EXPECT_EQ(clamped.newNoteAction, NNA_CUT);
            EXPECT_EQ(clamped.duplicateCheck, DUPLICATE_OFF);
            EXPECT_EQ(clamped.duplicateAction, DUPLICATE_CUT);
            EXPECT_EQ(clamped.pan, 0) << "no pan";
            EXPECT_EQ(clamped.pitchPanSeparation, 0);
            EXPECT_EQ(clamped.randomVolume, 100);
            EXPECT_EQ(clamped.randomPan, 64);
        }
        std::vector<int16_t> original, copy;
        RowPeaks(24, &original);
        uint32_t size = SaveModule(nullptr, 0, 0);
        std::vector<uint8_t> file(size);
        ASSERT_EQ(SaveModule(file.data(), IO_MEMORY, size), size);
        const bool carried = std::search(file.begin(), file.end(), "TRKN", "TRKN" + 4) != file.end();
        EXPECT_EQ(carried, profile == PROFILE_TRACKER);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(LoadModule(file.data(), IO_MEMORY, size), ENGINE_OK);
        RowPeaks(24, &copy);
        EXPECT_TRUE(original == copy) << "profile " << +profile;
        EXPECT_GT(*std::max_element(original.begin(), original.end()), 0);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}
