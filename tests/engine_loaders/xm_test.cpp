#include "formats/extras.h"
#include "formats/fmt_xm.h"
#include "loader_fixture.h"

using namespace tessel;

namespace {

// The row count and the packed bytes are written as they stand, without a check that they agree.
// Tests use this to give a pattern fewer cells than its rows need, or a row count of 0.
struct XmPattern {
    unsigned rows = 64;
    std::vector<uint8_t> packed;
};

struct XmSample {
    std::vector<uint8_t> data;  // as stored in the file (deltas)
    // Both are byte counts, for 16-bit samples too: 200 and 600 there mean a loop from value 100
    // to value 400.
    uint32_t loopStart = 0, loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t pan = 128;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::vector<XmSample> samples;
    // Holds one sample index per XM note, with note 1 at index 0. The 96 bytes fill offsets 33 to
    // 128 of the instrument, up to where envelopeBytes begins.
    std::vector<uint8_t> map = std::vector<uint8_t>(96, 0);
    uint32_t sampleHeaderSize = 40;
    std::vector<uint8_t> envelopeBytes;  // written from offset 129 on
    uint16_t fadeout = 0;
};

struct XmSong {
    unsigned channels = 2;
    uint16_t version = 0x0104;
    uint16_t flags = 1;
    uint16_t tempo = 150;
    std::vector<uint8_t> orders = {0};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

Image BuildXm(const XmSong& s)
{
    Image im;
    im.PutText(0, "Extended Module: ");
    im.PutText(17, "xm test song");
    im.Put8(37, 0x1A);
    im.Put16(58, s.version);
    im.Put32(60, 276);
    im.Put16(64, static_cast<unsigned>(s.orders.size()));
    im.Put16(68, s.channels);
    im.Put16(70, static_cast<unsigned>(s.patterns.size()));
    im.Put16(72, static_cast<unsigned>(s.instruments.size()));
    im.Put16(74, s.flags);
    im.Put16(76, 4);
    im.Put16(78, s.tempo);
    im.PutBytes(80, s.orders);
    im.Put8(335, 0);
    for (const XmPattern& p : s.patterns) {
        size_t at = im.bytes.size();
        im.Put32(at, 9);
        im.Put8(at + 4, 0);
        im.Put16(at + 5, p.rows);
        im.Put16(at + 7, static_cast<unsigned>(p.packed.size()));
        im.PutBytes(at + 9, p.packed);
    }
    for (const XmInstrument& ins : s.instruments) {
        size_t at = im.bytes.size();
        uint32_t size = ins.samples.empty() ? 29 : 263;
        im.Put32(at, size);
        im.PutText(at + 4, "instrument");
        im.Put16(at + 27, static_cast<unsigned>(ins.samples.size()));
        if (!ins.samples.empty()) {
            im.Put32(at + 29, ins.sampleHeaderSize);
            im.PutBytes(at + 33, ins.map);
            im.PutBytes(at + 129, ins.envelopeBytes);
            im.Put16(at + 239, ins.fadeout);
        }
        if (im.bytes.size() < at + size) im.bytes.resize(at + size);
        for (const XmSample& smp : ins.samples) {
            size_t h = im.bytes.size();
            im.Put32(h, static_cast<uint32_t>(smp.data.size()));
            im.Put32(h + 4, smp.loopStart);
            im.Put32(h + 8, smp.loopLength);
            im.Put8(h + 12, smp.volume);
            im.Put8(h + 13, static_cast<uint8_t>(smp.finetune));
            im.Put8(h + 14, smp.type);
            im.Put8(h + 15, smp.pan);
            im.Put8(h + 16, static_cast<uint8_t>(smp.relativeNote));
            im.PutText(h + 18, "sample");
            im.bytes.resize(h + ins.sampleHeaderSize);
            for (size_t k = 40; k < ins.sampleHeaderSize; ++k) im.bytes[h + k] = 0xEE;  // skipped
        }
        for (const XmSample& smp : ins.samples) im.PutBytes(im.bytes.size(), smp.data);
    }
    return im;
}

class XmTest : public EngineTest {};

// A cell in full form: note, instrument, volume column, effect, parameter.
struct CellCase {
    uint8_t note, instrument, volume, effect, param;
    int wantEffect, wantParam, wantNote, wantVolume;  // -1: not in the entry
    int wantSecond = -1, wantSecondParam = -1;
};

// The tracker profile: the volume column beside the effect, as the cell's
// volume byte (a volume, or 128 + a pan of 0..64) or its second command.
const CellCase cellCases[] = {
    {49, 0, 0x40, 0, 0, -1, -1, 61, 48},          // volume column 0x10..0x50 is a volume
    {49, 0, 0x50, 0, 0, -1, -1, 61, 64},
    {49, 0, 0x51, 0, 0, -1, -1, 61, -1},
    {0, 0, 0x6F, 0, 0, -1, -1, -1, -1, 10, 0x0F},        // volume slides
    {0, 0, 0x7F, 0x0A, 0x20, 10, 0x20, -1, -1, 10, 0xF0},  // beside the effect's own
    {0, 0, 0x60, 0, 0, -1, -1, -1, -1},                  // a slide by 0 is nothing
    {0, 0, 0x83, 0, 0, -1, -1, -1, -1, 14, 0xB3},        // fine volume down, up
    {0, 0, 0x92, 0x04, 0x11, 4, 0x11, -1, -1, 14, 0xA2},
    {0, 0, 0xA4, 0, 0, -1, -1, -1, -1, VibratoSpeed, 0x04},  // vibrato speed, depth
    {0, 0, 0xB4, 0, 0, -1, -1, -1, -1, 4, 0x04},
    {0, 0, 0xB0, 0, 0, -1, -1, -1, -1, 4, 0x00},         // the vibrato as it stands
    {0, 0, 0xC3, 0, 0, -1, -1, -1, 140},                 // pan 48 of 255
    {0, 0, 0xCF, 0x0C, 0x20, 12, 0x20, -1, 188},         // pan beside a volume
    {0, 0, 0xF2, 0x01, 0x03, 1, 0x03, -1, -1, 3, 0x20},  // tone portamento
    {49, 0, 0xD5, 0, 0, -1, -1, 61, -1, ColumnPanningSlide, 0x05},  // pan slides, in 256ths a tick
    {49, 0, 0xEF, 0, 0, -1, -1, 61, -1, ColumnPanningSlide, 0xF0},
    {49, 0, 0xE0, 0, 0, -1, -1, 61, -1},                 // by 0: nothing
    {0, 0, 0, 8, 0xFF, 8, 0x7F, -1, -1},          // pan halved
    {0, 0, 0, 28, 0x40, 8, 0x40, -1, -1},
    {0, 0, 0, 20, 0, -1, -1, 128, -1},            // key off by effect
    {0, 0, 0x6F, 22, 0x40, -1, -1, -1, -1, 10, 0x0F},  // unknown effect dropped
    {0, 0, 0, 16, 0x30, 21, 0x30, -1, -1},        // global volume and its slide, up before down
    {0, 0, 0, 17, 0x32, 22, 0x30, -1, -1},
    {0, 0, 0, 17, 0x02, 22, 0x02, -1, -1},
    {97, 0, 0, 0, 0, -1, -1, 128, -1},
    {98, 0, 0x20, 0, 0, -1, -1, -1, 16},          // beyond key off: no note
    {49, 200, 0, 0, 0, -1, -1, 61, -1},           // no such instrument slot
    {1, 2, 0, 0, 0x37, 0, 0x37, 13, -1},
};

// The classic profile folds the volume column into a cell without an effect.
const CellCase classicCellCases[] = {
    {49, 0, 0x40, 0, 0, -1, -1, 61, 48},
    {0, 0, 0x6F, 0, 0, 10, 0x0F, -1, -1},
    {0, 0, 0x7F, 0, 0, 10, 0xF0, -1, -1},
    {0, 0, 0x83, 0, 0, 14, 0xB3, -1, -1},
    {0, 0, 0x92, 0, 0, 14, 0xA2, -1, -1},
    {0, 0, 0xA4, 0, 0, 4, 0x40, -1, -1},
    {0, 0, 0xB4, 0, 0, 4, 0x04, -1, -1},
    {0, 0, 0xC3, 0, 0, 14, 0x83, -1, -1},
    {0, 0, 0xC3, 0x0C, 0x20, 12, 0x20, -1, -1},   // the cell's own effect wins
    {0, 0, 0xF2, 0, 0, 3, 0x20, -1, -1},
    {49, 0, 0xD5, 0, 0, -1, -1, 61, -1},          // pan slides: nothing
    {0, 0, 0x6F, 22, 0x40, 10, 0x0F, -1, -1},     // unknown effect dropped, volume column used
};

void CheckCells(const CellCase* cases, size_t count)
{
    XmSong song;
    XmPattern p;
    // Row 0 in packed form: channel 0 note and instrument, channel 1 empty.
    p.packed = {0x83, 49, 1, 0x80};
    for (size_t k = 0; k < count; ++k) {
        const CellCase& c = cases[k];
        p.packed.insert(p.packed.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
        p.packed.push_back(0x80);
    }
    p.rows = 1 + static_cast<unsigned>(count);
    song.patterns.push_back(p);
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    const uint8_t* block = engine.song.patternTable[0];
    EXPECT_EQ(block[0], p.rows - 1);
    EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 5), (std::vector<uint8_t>{0x40, 1, 61, 0}));
    for (unsigned k = 0; k < count; ++k) {
        const CellCase& c = cases[k];
        std::vector<Entry> e = RowEntries(0, k + 1);
        const bool empty = c.wantEffect < 0 && c.wantNote < 0 && c.wantVolume < 0 && c.wantSecond < 0;
        ASSERT_EQ(e.size(), empty ? 0u : 1u) << "case " << k;
        if (empty) continue;
        EXPECT_EQ(e[0].effect, c.wantEffect) << "case " << k << ": " << Describe(e[0]);
        if (c.wantEffect >= 0) {
            EXPECT_EQ(e[0].param, c.wantParam) << "case " << k;
        }
        EXPECT_EQ(e[0].second, c.wantSecond) << "case " << k << ": " << Describe(e[0]);
        EXPECT_EQ(e[0].secondParam, c.wantSecondParam) << "case " << k;
        EXPECT_EQ(e[0].note, c.wantNote) << "case " << k;
        EXPECT_EQ(e[0].volume, c.wantVolume) << "case " << k;
        if (c.wantNote >= 0) {
            EXPECT_EQ(e[0].instrument, c.instrument == 200 ? 0 : c.instrument) << "case " << k;
        }
    }
    EXPECT_EQ(engine.song.channelCount, 1);
}

TEST_F(XmTest, CellsAndTheVolumeColumn)
{
    CheckCells(cellCases, std::size(cellCases));
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    CheckCells(classicCellCases, std::size(classicCellCases));
}

// The rows depend on each other, since every one may change the memory that later rows read;
// adding or moving a case can change the wanted values below it. The cases with a volume byte show
// that volume column slides stay out of the memory: 0x60 gives A00 although 02 is remembered, and
// after 0x65 a plain A00 still gives 02.
struct MemoryCase {
    uint8_t volume, effect, param;
    int wantEffect, wantParam;
};

// In this order on channel 0: a parameter 0 repeats the channel's last one for
// 1, 2, A (shared with 5 and 6), E1, E2, EA and EB, each with its own memory. The
// first A00 takes the A04 of the pattern played before it.
const MemoryCase memoryCases[] = {
    {0, 10, 0x00, 10, 0x04},    {0, 1, 0x05, 1, 0x05},      {0, 1, 0x00, 1, 0x05},      {0, 2, 0x00, 2, 0x00},
    {0, 2, 0x07, 2, 0x07},      {0, 1, 0x00, 1, 0x05},      {0, 2, 0x00, 2, 0x07},
    {0, 10, 0x30, 10, 0x30},    {0, 5, 0x00, 5, 0x30},      {0, 6, 0x02, 6, 0x02},
    {0, 10, 0x00, 10, 0x02},    {0, 14, 0x13, 14, 0x13},    {0, 14, 0x10, 14, 0x13},
    {0, 14, 0x20, 14, 0x20},    {0, 14, 0x26, 14, 0x26},    {0, 14, 0x20, 14, 0x26},
    {0, 14, 0xA4, 14, 0xA4},    {0, 14, 0xB0, 14, 0xB0},    {0, 14, 0xB5, 14, 0xB5},
    {0, 14, 0xA0, 14, 0xA4},    {0, 14, 0xB0, 14, 0xB5},    {0, 3, 0x00, 3, 0x00},
    {0, 14, 0x90, 14, 0x90},    {0x60, 0, 0, 10, 0x00},     {0x65, 0, 0, 10, 0x05},
    {0x80, 0, 0, 14, 0xB0},     {0, 10, 0x00, 10, 0x02},
};

TEST_F(XmTest, SlideParametersZeroRepeatTheLastOneInClassic)
{
    // The tracker profile keeps the memories as it plays (the sequencer's tests).
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    XmSong song;
    song.orders = {1, 0};
    XmPattern p;
    for (const MemoryCase& c : memoryCases) {
        p.packed.insert(p.packed.end(), {0, 0, c.volume, c.effect, c.param});
        p.packed.push_back(0x80);
    }
    p.packed.insert(p.packed.end(), {0x80, 0, 0, 0, 10, 0});  // channel 1 has its own
    p.rows = 1 + static_cast<unsigned>(std::size(memoryCases));
    XmPattern playedFirst;
    playedFirst.rows = 1;
    playedFirst.packed = {0x98, 10, 4, 0x80};
    song.patterns = {p, playedFirst};
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    std::vector<Entry> e;
    for (unsigned k = 0; k < std::size(memoryCases); ++k) {
        const MemoryCase& c = memoryCases[k];
        e = RowEntries(0, k);
        ASSERT_EQ(e.size(), 1u) << "case " << k;
        EXPECT_EQ(e[0].effect, c.wantEffect) << "case " << k << ": " << Describe(e[0]);
        EXPECT_EQ(e[0].param, c.wantParam) << "case " << k << ": " << Describe(e[0]);
    }
    e = RowEntries(0, p.rows - 1);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].channel, 1u);
    EXPECT_EQ(e[0].effect, 10);
    EXPECT_EQ(e[0].param, 0);
}

TEST_F(XmTest, SongHeaderAndEmptyPatterns)
{
    XmSong song;
    song.channels = 1;
    // Three orders for two patterns keep the order count apart from the pattern count, and
    // starting with 1 shows that the list is not simply 0, 1, 2.
    song.orders = {1, 0, 1};
    XmPattern empty;
    empty.packed = std::vector<uint8_t>(64, 0x80);
    XmPattern none;  // no packed data at all
    none.rows = 32;
    song.patterns = {empty, none};
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_EQ(PatternEntries(engine.song.patternTable[0]).size(), 0u);
    const uint8_t* block = engine.song.patternTable[0];
    EXPECT_EQ(block[0], 63);
    // An empty row takes a single 0 byte, so 64 empty rows are 64 zeros after the row byte.
    EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 65), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(engine.song.patternTable[1][0], 31);
    // Holds the index of the last order, one less than the three stored.
    EXPECT_EQ(engine.song.lastOrder, 2);
    EXPECT_EQ(engine.song.orderList[0], 1);
    EXPECT_EQ(engine.song.songFlags, SONG_ROW_PATTERNS);
    EXPECT_EQ(engine.song.initialSpeed, 4);
    EXPECT_EQ(engine.song.initialTempo, 150);
    EXPECT_EQ(engine.song.globalVolume, 128);
    EXPECT_EQ(engine.song.minPeriod, 453);
    EXPECT_EQ(engine.song.maxPeriod, 65280);
    EXPECT_STREQ(engine.song.songName, "xm test song");
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    song.flags = 0;  // Amiga periods
    Image amiga = BuildXm(song);
    ASSERT_EQ(LoadImage(amiga), ENGINE_OK);
    EXPECT_EQ(engine.song.songFlags, SONG_ROW_PATTERNS | SONG_AMIGA_PERIODS);
}

// A tick lasts 2.5 / tempo seconds in whole frames, its fraction dropped in
// both profiles: at tempo 108 a 1020.8-frame tick is 1020 frames, as the
// reference players time it, where carrying the fraction on drifted by a
// frame every 1.2 ticks.
TEST_F(XmTest, TicksLastWholeFrames)
{
    XmSong song;
    song.channels = 1;
    song.tempo = 108;
    XmPattern empty;
    empty.packed = std::vector<uint8_t>(64, 0x80);
    song.patterns = {empty};
    Image im = BuildXm(song);
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        EXPECT_EQ(SongFrames(), 64u * 4 * 1020) << int(profile);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(XmTest, PatternOfNoRowsHoldsSixtyFour)
{
    // The format's row count is never 0; a file that stores 0 plays 64 rows and
    // its packed data fills them.
    XmSong song;
    song.orders = {0, 1};
    XmPattern noRows;
    noRows.rows = 0;
    // With two channels this is row 0 with note 49 on channel 0, then row 1 with note 50 on
    // channel 1. The data ends there, and the other 62 rows stay empty.
    noRows.packed = {0x81, 49, 0x80, 0x80, 0x81, 50};
    XmPattern after;
    after.packed = {0x81, 51, 0x80};
    song.patterns = {noRows, after};
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    ASSERT_NE(engine.song.patternTable[0], nullptr);
    EXPECT_EQ(engine.song.patternTable[0][0], 63);
    std::vector<Entry> entries = PatternEntries(engine.song.patternTable[0]);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].row, 0u);
    EXPECT_EQ(entries[0].note, 61);
    EXPECT_EQ(entries[1].row, 1u);
    EXPECT_EQ(entries[1].channel, 1u);
    EXPECT_EQ(entries[1].note, 62);
    ASSERT_NE(engine.song.patternTable[1], nullptr);
    // Finding the note of the second pattern shows that the loader stepped over the first one by
    // its packed size, whatever its row count said.
    EXPECT_EQ(RowEntries(1, 0).size(), 1u);
}

TEST_F(XmTest, RowsPastTheLargestPatternAreCut)
{
    XmSong song;
    song.channels = 1;
    XmPattern large;
    large.rows = 300;
    for (unsigned row = 0; row < 300; ++row) {
        // Notes on both sides of the cut: row 255 gets note 55, which loads as 67 and must stay,
        // and row 256 gets note 56, which must be gone. A block stores its row count less one in a
        // byte, so 256 rows are the most it can hold.
        if (row == 255 || row == 256)
            large.packed.insert(large.packed.end(), {0x81, static_cast<uint8_t>(row - 200)});
        else
            large.packed.push_back(0x80);
    }
    song.patterns = {large};
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_EQ(engine.song.patternTable[0][0], 255);
    EXPECT_EQ(RowsAndNotes(0), (std::vector<std::pair<unsigned, int>>{{255, 67}}));
}

// Finetune -128 lies exactly on a table step and 0 lies halfway to the next one. Twelve notes up
// is an octave, which doubles the speed from 7893 to 15787 within rounding.
TEST_F(XmTest, C5SpeedFromRelativeNoteAndFinetune)
{
    struct Case {
        int note, finetune;
        uint32_t speed;
    } cases[] = {
        {0, 0, 8376},  // 7893 + 128 * (8860 - 7893) / 256
        {12, -128, 15787},
        {0, -128, 7893},
        {-95, -128, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmC5Speed(c.note, c.finetune), c.speed) << c.note << " " << c.finetune;
    // Relative notes beyond the table are clamped.
    EXPECT_EQ(XmC5Speed(-128, 0), XmC5Speed(-95, 0));
    // The table covers relative notes -95 to 94, so 127 gives the speed of 94.
    EXPECT_EQ(XmC5Speed(127, 0), XmC5Speed(94, 0));
}

// The tracker profile tunes a sample as the XM trackers do, by the exact ratio of
// its relative note and half its finetune in 64ths of a semitone; the classic
// profile keeps the midpoint between the semitones around it, 0.17% sharp.
TEST_F(XmTest, SampleSpeedsOfBothProfiles)
{
    struct Case {
        int8_t note, finetune;
        uint32_t classic, tracker;
    } cases[] = {
        {0, 0, 8376, 8363},      {12, 0, 16753, 16726}, {12, -128, 15787, 15787},
        {-12, 64, 4309, 4304},   {0, 127, 8856, 8852},
    };
    XmSong song;
    song.patterns.push_back({});
    for (const Case& c : cases) {
        XmSample sample;
        sample.data = {1, 2, 3};
        sample.relativeNote = c.note;
        sample.finetune = c.finetune;
        XmInstrument instrument;
        instrument.samples = {sample};
        song.instruments.push_back(instrument);
    }
    Image im = BuildXm(song);
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        for (unsigned k = 0; k < std::size(cases); ++k) {
            const SampleRecord* s = InstrumentSample(engine.song.instrumentTable[k], 0);
            EXPECT_EQ(+s->c5Speed, profile == PROFILE_TRACKER ? cases[k].tracker : cases[k].classic)
                << k << " profile " << int(profile);
        }
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(XmTest, InstrumentsSamplesAndEnvelopes)
{
    XmSong song;
    song.patterns.push_back({});
    XmInstrument first;
    XmSample eight;
    eight.data = {10, 1, 1, 0xFD, 5, 5, 5, 5};  // deltas of 10 11 12 9 14 19 24 29
    eight.loopStart = 2;
    eight.loopLength = 4;
    eight.type = 1;
    eight.volume = 80;
    eight.pan = 0xFF;
    XmSample wide;
    for (int k = 0; k < 500; ++k) wide.data.insert(wide.data.end(), {k == 0 ? uint8_t{100} : uint8_t{2}, 0});
    wide.type = 0x12;  // 16-bit ping-pong
    wide.loopStart = 200;
    wide.loopLength = 600;
    wide.relativeNote = 12;
    wide.finetune = -128;
    first.samples = {eight, wide};
    first.map[0] = 1;   // XM note 1
    first.map[95] = 1;  // XM note 96
    first.fadeout = 0x203;
    std::vector<uint8_t>& env = first.envelopeBytes;
    env.resize(243 - 129);
    for (unsigned k = 0; k < 12; ++k) {
        env[4 * k] = static_cast<uint8_t>(10 * k);
        env[4 * k + 2] = static_cast<uint8_t>(k == 1 ? 80 : 60 - k);
        env[48 + 4 * k] = static_cast<uint8_t>(5 * k);
        env[48 + 4 * k + 2] = 32;
    }
    env[225 - 129] = 12;  // volume points
    env[226 - 129] = 2;   // pan points
    env[227 - 129] = 3;   // volume sustain
    env[228 - 129] = 1;   // volume loop start
    env[229 - 129] = 11;  // volume loop end
    env[230 - 129] = 1;   // pan sustain
    env[233 - 129] = 7;
    env[234 - 129] = 1;
    env[235 - 129] = 2;
    env[236 - 129] = 3;
    env[237 - 129] = 4;
    env[238 - 129] = 5;
    XmInstrument empty;
    XmInstrument wideHeader;  // sample headers longer than 40 bytes
    wideHeader.sampleHeaderSize = 44;
    XmSample small;
    small.data = {1, 2, 3};
    wideHeader.samples = {small};
    wideHeader.fadeout = 0xFFFF;
    song.instruments = {first, empty, wideHeader};
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    InstrumentRecord* ins = engine.song.instrumentTable[0];
    ASSERT_NE(ins, nullptr);
    ASSERT_EQ(ins->sampleCount, 2);
    EXPECT_EQ(ins->recordSize, 222u + 128u);
    EXPECT_EQ(ins->sampleMap[11], 0);
    EXPECT_EQ(ins->sampleMap[12], 1);
    EXPECT_EQ(ins->sampleMap[107], 1);
    EXPECT_EQ(ins->sampleMap[108], 0);
    EXPECT_EQ(ins->envelopeFlags, 0x17);
    EXPECT_EQ(ins->envelopeLast, 0x19);  // 12 points keep the first 10
    EXPECT_EQ(ins->envelopeSustain, 0x13);
    EXPECT_EQ(ins->envelopeLoopStart, 0x01);
    EXPECT_EQ(ins->envelopeLoopEnd, 0x09);
    EXPECT_EQ(+ins->volumeEnvelope[9].tick, 90);
    EXPECT_EQ(ins->volumeEnvelope[1].value, 64);  // values beyond 64 clamp
    EXPECT_EQ(ins->volumeEnvelope[2].value, 58);
    EXPECT_EQ(+ins->panEnvelope[1].tick, 5);
    EXPECT_EQ(ins->panEnvelope[1].value, 32);
    // The record's quarter; the tracker profile fades by the half that brings the
    // file's level of 32768 to the voices' 16384.
    EXPECT_EQ(+ins->fadeout, 0x203 / 4);
    ASSERT_NE(engine.instrumentExtras[0], nullptr);
    EXPECT_EQ(+engine.instrumentExtras[0]->fadeout, 0x203 / 2u);
    EXPECT_EQ(ins->vibratoWaveform, 2);
    EXPECT_EQ(ins->vibratoRate, 5);

    SampleRecord* s = InstrumentSample(ins, 0);
    EXPECT_EQ(s->flags, SAMPLE_MODULE | SAMPLE_PANNED | SAMPLE_LOOP);
    EXPECT_EQ(s->defaultPan, 63);
    EXPECT_EQ(s->defaultVolume, 64);
    EXPECT_EQ(+s->c5Speed, 8363u);  // the tracker profile's exact tuning
    EXPECT_EQ(+s->length, 6u);
    const auto* v = static_cast<const int8_t*>(s->data);
    EXPECT_EQ((std::vector<int8_t>(v, v + 8)), (std::vector<int8_t>{10, 11, 12, 9, 14, 19, 12, 9}));

    SampleRecord* w = InstrumentSample(ins, 1);
    EXPECT_EQ(w->flags, SAMPLE_MODULE | SAMPLE_PANNED | SAMPLE_16BIT | SAMPLE_LOOP | SAMPLE_PINGPONG);
    EXPECT_EQ(+w->c5Speed, 15787u);
    EXPECT_EQ(+w->loopStart, 100u);
    EXPECT_EQ(+w->loopEnd, 400u);
    EXPECT_EQ(+w->length, 400u);  // 500 values, cut at the loop end
    const auto* wv = static_cast<const int16_t*>(w->data);
    EXPECT_EQ(wv[0], 100);
    EXPECT_EQ(wv[399], 100 + 2 * 399);

    EXPECT_EQ(engine.song.instrumentTable[1]->sampleCount, 0);
    EXPECT_EQ(+engine.song.instrumentTable[2]->fadeout, 0x3FFF);
    SampleRecord* last = InstrumentSample(engine.song.instrumentTable[2], 0);
    ASSERT_EQ(+last->length, 3u);
    const auto* lv = static_cast<const int8_t*>(last->data);
    EXPECT_EQ((std::vector<int8_t>(lv, lv + 3)), (std::vector<int8_t>{1, 3, 6}));
}

// Builds a fresh image for each case and changes one 16-bit header field in it, so that a refusal
// can be put down to that field.
TEST_F(XmTest, RefusesWhatDoesNotFit)
{
    struct Case {
        const char* what;
        size_t at;
        unsigned value;
    } cases[] = {
        {"version", 58, 0x0103},
        {"channels", 68, 33},
        {"patterns", 70, 257},
        {"instruments", 72, 129},
        {"packed size", 336 + 7, 49153},
        {"sample count", 336 + 9 + 27, 256},
    };
    for (const Case& c : cases) {
        XmSong song;
        song.patterns.push_back({});
        XmInstrument ins;
        ins.samples.push_back({});
        song.instruments.push_back(ins);
        Image im = BuildXm(song);
        im.Put16(c.at, c.value);
        EXPECT_EQ(LoadImage(im), ERR_NO_FORMAT) << c.what;
        // A refused file must not leave part of a song behind.
        EXPECT_EQ(engine.song.channelCount, 0) << c.what;
    }
}

}  // namespace

// XM commands above F: each plays only where the tracker profile keeps it.
const ProfileCommandCase xmHighCommands[] = {
    {21, 0x10, -1, 0, EnvelopePosition, 0x10},
    {25, 0x01, -1, 0, WidePanningSlide, 0x01},  // one step of 255, not rounded away
    {25, 0xF0, -1, 0, WidePanningSlide, 0xF0},
    {27, 0x00, -1, 0, RetriggerSlide, 0x00},    // the player keeps the memory
    {27, 0x83, -1, 0, RetriggerSlide, 0x83},
    {29, 0x21, -1, 0, Tremor, 0x21},
    {33, 0x15, -1, 0, ExtraFinePortamento, 0x15},
    {33, 0x20, -1, 0, ExtraFinePortamento, 0x20},
    {33, 0x35, -1, 0, -1, 0},                   // other X commands
    {35, 0x12, -1, 0, -1, 0},
};

TEST_F(XmTest, CommandsAboveFifteenInTheTrackerProfile)
{
    XmSong song;
    song.channels = 1;
    XmPattern p;
    // A volume in each cell keeps an entry where the command maps to nothing.
    for (const ProfileCommandCase& c : xmHighCommands)
        p.packed.insert(p.packed.end(), {0x9C, 0x20, static_cast<uint8_t>(c.command), static_cast<uint8_t>(c.param)});
    p.rows = static_cast<unsigned>(std::size(xmHighCommands));
    song.patterns.push_back(p);
    Image im = BuildXm(song);
    ExpectProfileCommands(im, xmHighCommands);
}

TEST_F(XmTest, CommandsAboveFifteenRenderTheSameFromAnAmCopy)
{
    XmSong song;
    song.channels = 1;
    XmInstrument instrument;
    XmSample sample;
    // Delta-coded square wave, looped.
    const std::vector<uint8_t> wave = SquareWave(1000);
    uint8_t last = 0;
    for (uint8_t v : wave) {
        sample.data.push_back(static_cast<uint8_t>(v - last));
        last = v;
    }
    sample.loopLength = 1000;
    sample.type = 1;
    instrument.samples = {sample};
    // A volume envelope of three points with a sustain point, which L moves through.
    instrument.envelopeBytes = std::vector<uint8_t>(105, 0);
    const uint8_t points[] = {0, 0, 64, 0, 16, 0, 16, 0, 32, 0, 64, 0};
    std::copy(std::begin(points), std::end(points), instrument.envelopeBytes.begin());
    instrument.envelopeBytes[96] = 3;    // points
    instrument.envelopeBytes[98] = 2;    // sustain point
    instrument.envelopeBytes[104] = 3;   // on, with sustain
    song.instruments = {instrument};
    XmPattern p;
    p.rows = 12;
    const uint8_t cells[][5] = {{49, 1, 0, 27, 0x33}, {0, 0, 0, 27, 0x00}, {0, 0, 0, 29, 0x21},
                                {0, 0, 0, 29, 0x00}, {0, 0, 0, 33, 0x1F}, {0, 0, 0, 33, 0x10},
                                {0, 0, 0, 33, 0x25}, {0, 0, 0, 25, 0x30}, {0, 0, 0, 25, 0x02},
                                {0, 0, 0, 21, 0x08}, {61, 1, 0, 27, 0x92}, {0, 0, 0, 0, 0}};
    for (const auto& c : cells) p.packed.insert(p.packed.end(), std::begin(c), std::end(c));
    song.patterns = {p};
    Image im = BuildXm(song);
    ExpectAmCopyRendersTheSame(im, 20000);
}

// An Amiga-frequency song sliding down from C-1 by 0x60 (2xx) on every row, its square
// wave of 32 values a cycle heard over [from, to) seconds: past the 16-bit
// period of 65,280 (27.4 Hz) until the period wraps round at 18 bits and the
// slide goes on from a high pitch, as the reference player renders the same bytes.
TEST_F(XmTest, AmigaSlidesGoPastTheSixteenBitPeriodAndWrapRound)
{
    XmSong song;
    song.channels = 1;
    song.flags = 0;
    XmInstrument instrument;
    XmSample sample;
    uint8_t last = 0;
    for (uint8_t v : SquareWave(1024)) {
        sample.data.push_back(static_cast<uint8_t>(v - last));
        last = v;
    }
    sample.loopLength = 1024;
    sample.type = 1;
    instrument.samples = {sample};
    song.instruments = {instrument};
    XmPattern p;
    for (unsigned r = 0; r < 64; ++r) {
        const uint8_t first = r == 0 ? 1 : 0;
        const uint8_t cell[5] = {static_cast<uint8_t>(first * 13), first, 0, 2, 0x60};
        p.packed.insert(p.packed.end(), std::begin(cell), std::end(cell));
    }
    song.patterns = {p};
    Image im = BuildXm(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    // The last after the wrap.
    ExpectHeardTones(4, {{0.3, 0.6, 20.93, 0.01}, {0.8, 1.2, 14.50, 0.01}, {1.5, 2.0, 10.23, 0.01},
                         {3.5, 4.0, 35.82, 0.01}});
    ExpectAmCopyRendersTheSame(im, 22050 * 4);
}

// What the volume column beside the effect plays, tick by tick (4 ticks a row).
namespace {

using Cell = std::vector<uint8_t>;  // note, instrument, volume column, effect, parameter

// One channel, one looped sample, one pattern of these rows (and of `more` rows
// per further pattern), played in `orders`.
Image PlayedXm(const std::vector<std::vector<Cell>>& patterns, std::vector<uint8_t> orders = {0})
{
    XmSong song;
    song.channels = 1;
    song.orders = std::move(orders);
    for (const auto& rows : patterns) {
        XmPattern p;
        p.rows = static_cast<unsigned>(rows.size());
        for (const Cell& c : rows) p.packed.insert(p.packed.end(), c.begin(), c.end());
        song.patterns.push_back(p);
    }
    XmInstrument ins;
    XmSample smp;
    // A square wave, as the file's deltas.
    for (unsigned k = 0; k < 2000; ++k) smp.data.push_back(k % 8 == 0 ? (k % 16 ? 0xB0 : 0x50) : 0);
    smp.data[0] = 40;
    smp.loopLength = 2000;
    smp.type = 1;
    ins.samples.push_back(smp);
    song.instruments.push_back(ins);
    return BuildXm(song);
}

enum Measure { VOLUME, PERIOD_FROM_FIRST, PAN };

struct PlayCase {
    const char* name;
    std::vector<Cell> rows;
    Measure measure;
    std::vector<int> want;  // per tick from the first
};

int Measured(const ChannelTick& t, const ChannelTick& first, Measure m)
{
    return m == VOLUME ? t.volume : m == PAN ? t.pan : t.period - first.period;
}

void CheckPlays(const PlayCase& c)
{
    Image im = PlayedXm({c.rows});
    ASSERT_EQ(LoadImage(im), ENGINE_OK) << c.name;
    std::vector<ChannelTick> ticks = PlayTicks(static_cast<unsigned>(c.want.size()));
    ASSERT_EQ(ticks.size(), c.want.size()) << c.name;
    std::vector<int> got;
    for (const ChannelTick& t : ticks) got.push_back(Measured(t, ticks[0], c.measure));
    EXPECT_EQ(got, c.want) << c.name;
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
}

constexpr uint8_t C4 = 49, E4 = 53;

TEST_F(XmTest, VolumeColumnVolumesPlayBesideTheEffect)
{
    const PlayCase cases[] = {
        {"slide down beside a pitch slide", {{C4, 1, 0x40, 0, 0}, {0, 0, 0x64, 1, 0x04}}, VOLUME,
         {48, 48, 48, 48, 48, 44, 40, 36}},
        {"slide up beside a slide down", {{C4, 1, 0x20, 0, 0}, {0, 0, 0x73, 0xA, 0x02}}, VOLUME,
         {16, 16, 16, 16, 16, 17, 18, 19}},
        // The column's fine slides set EAx's and EBx's memories; 0 is nothing.
        {"fine slides", {{C4, 1, 0x40, 0, 0}, {0, 0, 0x88, 0, 0}, {0, 0, 0, 0xE, 0xB0}, {0, 0, 0x80, 0, 0},
                         {0, 0, 0x94, 0xE, 0xA0}},
         VOLUME, {48, 48, 48, 48, 40, 40, 40, 40, 32, 32, 32, 32, 32, 32, 32, 32, 40, 40, 40, 40}},
        // Its slides set Axy's memory; 0 is nothing.
        {"slide memory", {{C4, 1, 0x20, 0, 0}, {0, 0, 0x74, 0, 0}, {0, 0, 0, 0xA, 0}, {0, 0, 0x60, 0, 0}},
         VOLUME, {16, 16, 16, 16, 16, 20, 24, 28, 28, 32, 36, 40, 40, 40, 40, 40}},
    };
    for (const PlayCase& c : cases) CheckPlays(c);
}

TEST_F(XmTest, VolumeColumnPansAndPanSlides)
{
    // 0..255 in steps of 16, slides in 256ths, on the model's 0..64.
    const PlayCase cases[] = {
        {"pan and slides", {{C4, 1, 0xC0, 0, 0}, {0, 0, 0xEC, 0xA, 1}, {0, 0, 0xD4, 0, 0}, {0, 0, 0xCF, 0, 0}},
         PAN, {0, 0, 0, 0, 0, 3, 6, 9, 9, 8, 7, 6, 60, 60, 60, 60}},
        // P40, the column's slide right by 1, P00: P's memory is still 4.
        {"slides beside P's memory", {{C4, 1, 0xC0, 0, 0}, {0, 0, 0, 25, 0x40}, {0, 0, 0xE1, 0, 0}, {0, 0, 0, 25, 0}},
         PAN, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 4, 4, 4, 5, 6, 7}},
    };
    for (const PlayCase& c : cases) CheckPlays(c);
}

TEST_F(XmTest, VolumeColumnTonePortamentoSharesItsSpeedWithThreeXX)
{
    // Four semitones at 512 a tick: reached on the row's second tick after the first.
    const PlayCase cases[] = {
        {"column speed, then its memory, then 300",
         {{C4, 1, 0x40, 0, 0}, {E4, 0, 0xF2, 0xA, 1}, {C4, 0, 0xF0, 0, 0}, {E4, 0, 0, 3, 0}}, PERIOD_FROM_FIRST,
         {0, 0, 0, 0, 0, -512, -1024, -1024, -1024, -512, 0, 0, 0, -512, -1024, -1024}},
    };
    for (const PlayCase& c : cases) CheckPlays(c);
}

TEST_F(XmTest, VolumeColumnVibratoSetsSpeedAndDepthAsFourXY)
{
    // The column's speed plays no vibrato on its row; its depth plays as 4xy
    // with that depth, at the speed set before.
    Image column = PlayedXm({{{C4, 1, 0x40, 0, 0}, {0, 0, 0xA8, 0, 0}, {0, 0, 0xB4, 0, 0}, {0, 0, 0xB0, 0, 0}}});
    Image effect = PlayedXm({{{C4, 1, 0x40, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 4, 0x84}, {0, 0, 0, 4, 0}}});
    std::vector<int> periods[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(LoadImage(k == 0 ? column : effect), ENGINE_OK);
        for (const ChannelTick& t : PlayTicks(16)) periods[k].push_back(t.period);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
    EXPECT_EQ(periods[0], periods[1]);
    for (unsigned t = 4; t < 8; ++t) EXPECT_EQ(periods[0][t], periods[0][0]) << t;
    EXPECT_NE(periods[0][10], periods[0][0]);
    EXPECT_NE(periods[0][15], periods[0][0]);
}

TEST_F(XmTest, SlideMemoryRunsAsTheSongPlaysInTracker)
{
    // A02 first; then a loop plays A00, A01, A00: as the song plays the second
    // A00 repeats 1, while the file's order fills both with 2.
    const std::vector<std::vector<Cell>> patterns = {
        {{0, 0, 0, 0xE, 0x60}, {0, 0, 0, 0xA, 0}, {0, 0, 0, 0xA, 1}, {0, 0, 0, 0xE, 0x61}},
        {{C4, 1, 0x40, 0xA, 2}}};
    Image im = PlayedXm(patterns, {1, 0});
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        std::vector<ChannelTick> ticks = PlayTicks(4 + 16 + 8);
        // How far the volume fell over a row's three ticks after its first.
        auto slid = [&ticks](unsigned row) { return ticks[row * 4].volume - ticks[row * 4 + 3].volume; };
        // Rows: A02, E60, A00, A01, E61, then E60, A00 again.
        EXPECT_EQ(slid(0), 6);
        EXPECT_EQ(slid(2), 6);  // the first A00: 2 a tick either way
        EXPECT_EQ(slid(3), 3);
        EXPECT_EQ(slid(6), profile == PROFILE_TRACKER ? 3 : 6) << int(profile);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(XmTest, VolumeColumnSongRendersTheSameFromItsAmCopy)
{
    Image im = PlayedXm({{{C4, 1, 0xC4, 0xA, 0x01}, {E4, 0, 0xF4, 4, 0x46}, {0, 0, 0x94, 0, 0},
                          {0, 0, 0x63, 0xE, 0xB0}, {0, 0, 0xE3, 0xA, 0}, {0, 0, 0xA4, 0, 0}, {0, 0, 0xB6, 1, 2}}});
    ExpectAmCopyRendersTheSame(im, 30000);
}

}  // namespace
