#include <cstdio>

#include "loader_fixture.h"

using namespace tessel;

namespace {

// The -1 defaults mean "absent" and decide which flag bits and bytes PackS3m writes. A cell on
// channel 0 needs at least one part: with none its flag byte would be 0, which reads as the end of
// the row.
struct S3mCell {
    unsigned channel;
    int note = -1;  // -1: no note and instrument bytes
    unsigned instrument = 0;
    int volume = -1;
    int command = -1;
    unsigned param = 0;
};

using S3mRows = std::vector<std::vector<S3mCell>>;

// Packed pattern with its 16-bit length in front.
std::vector<uint8_t> PackS3m(const S3mRows& rows)
{
    // The two zero bytes hold the place of the length, which is known only once the rows are
    // written.
    std::vector<uint8_t> data = {0, 0};
    // A pattern always gets 64 row ends, so missing rows become empty and rows past 64 are
    // dropped. An empty pattern is 2 + 64 = 66 bytes.
    for (unsigned r = 0; r < 64; ++r) {
        if (r < rows.size()) {
            for (const S3mCell& c : rows[r]) {
                // The channel takes the low five bits and must stay below 32, or it would run into
                // the part flags. A note 0x40 with instrument 1 on channel 1 packs as 0x21, 0x40,
                // 0x01.
                uint8_t flag = static_cast<uint8_t>(c.channel);
                if (c.note >= 0) flag |= 0x20;
                if (c.volume >= 0) flag |= 0x40;
                if (c.command >= 0) flag |= 0x80;
                data.push_back(flag);
                if (c.note >= 0) {
                    data.push_back(static_cast<uint8_t>(c.note));
                    data.push_back(static_cast<uint8_t>(c.instrument));
                }
                if (c.volume >= 0) data.push_back(static_cast<uint8_t>(c.volume));
                if (c.command >= 0) {
                    data.push_back(static_cast<uint8_t>(c.command));
                    data.push_back(static_cast<uint8_t>(c.param));
                }
            }
        }
        data.push_back(0);
    }
    // The stored length counts its own two bytes, low byte first: 66 gives 0x42, 0x00.
    data[0] = static_cast<uint8_t>(data.size());
    data[1] = static_cast<uint8_t>(data.size() >> 8);
    return data;
}

// `data` goes into the image as it is, and `length` is written separately, so the two must be set
// to agree. For 16-bit data the length counts samples, not bytes: 8 bytes make a length of 4.
struct S3mSample {
    bool sampled = true;
    std::vector<uint8_t> data;
    uint32_t length = 0, loopStart = 0, loopEnd = 0;
    uint8_t flags = 0;
    uint8_t volume = 64;
    uint32_t c5Speed = 8363;
};

// The defaults give a stereo song with one order and two enabled channels, so a test sets only
// what it is about. Sample and pattern counts in the header come from the vector sizes.
struct S3mSong {
    std::vector<uint8_t> orders = {0};
    std::vector<uint8_t> channels = {0, 8};
    uint8_t masterVolume = 0xB0;
    bool panTable = false;
    std::vector<uint8_t> pans = std::vector<uint8_t>(32, 0);
    uint16_t flags = 0;
    uint16_t sampleFormat = 2;
    uint8_t type = 16;
    std::vector<S3mSample> samples;
    std::vector<std::vector<uint8_t>> patterns;
    unsigned instrumentCount() const { return static_cast<unsigned>(samples.size()); }
};

// Layout: a 96-byte header, the orders, the instrument pointers, the pattern pointers, the
// optional pan table, then the instruments and patterns on 16-byte boundaries. The pointers are
// filled in as each block gets its place.
Image BuildS3m(const S3mSong& s)
{
    Image im;
    im.PutText(0, "s3m test song");
    im.Put8(28, 0x1A);
    im.Put8(29, s.type);
    im.Put16(32, static_cast<unsigned>(s.orders.size()));
    im.Put16(34, s.instrumentCount());
    im.Put16(36, static_cast<unsigned>(s.patterns.size()));
    im.Put16(38, s.flags);
    im.Put16(40, 0x1320);
    im.Put16(42, s.sampleFormat);
    im.PutText(44, "SCRM");
    // This and the next two bytes are the global volume, speed and tempo that
    // SongLengthAndPlayedPatterns reads back; the 48 comes back as 96.
    im.Put8(48, 48);
    im.Put8(49, 5);
    im.Put8(50, 140);
    im.Put8(51, s.masterVolume);
    // 0xFC announces a pan table behind the pattern pointers; BuildS3m writes the table under the
    // same condition.
    im.Put8(53, s.panTable ? 0xFC : 0);
    // All 32 channel settings are written, with 255 switching off those the song does not name.
    for (unsigned c = 0; c < 32; ++c) im.Put8(64 + c, c < s.channels.size() ? s.channels[c] : 255);
    size_t at = 96;
    im.PutBytes(at, s.orders);
    at += s.orders.size();
    // With one order, one instrument and one pattern, the instrument pointer is at 97, the pattern
    // pointer at 99 and the tables end at 101.
    size_t instrumentPointers = at;
    size_t patternPointers = at + 2 * s.instrumentCount();
    at = patternPointers + 2 * s.patterns.size();
    // Reserves the pointer tables before any block is placed. Without this, Align would work from
    // the end of the orders and could put the first block inside the tables.
    if (im.bytes.size() < at) im.bytes.resize(at);
    if (s.panTable) im.PutBytes(at, s.pans);
    for (unsigned i = 0; i < s.instrumentCount(); ++i) {
        const S3mSample& smp = s.samples[i];
        size_t header = im.Align(16);
        // Pointers count units of 16 bytes, hence the alignment: a header at 112 is stored as 7.
        // Sixteen bits reach just under 1 MiB, so the image must stay below that.
        im.Put16(instrumentPointers + 2 * i, static_cast<unsigned>(header / 16));
        im.Put8(header, 1);
        im.Put32(header + 16, smp.length);
        im.Put32(header + 20, smp.loopStart);
        im.Put32(header + 24, smp.loopEnd);
        im.Put8(header + 28, smp.volume);
        im.Put8(header + 31, smp.flags);
        im.Put32(header + 32, smp.c5Speed);
        im.PutText(header + 48, ("instrument " + std::to_string(i + 1)).c_str());
        // The tag is what makes the record a sample; without it the loader is expected to give an
        // instrument with no samples.
        if (smp.sampled) im.PutText(header + 76, "SCRS");
        size_t data = im.Align(16);
        im.Put16(header + 14, static_cast<unsigned>(data / 16));
        im.PutBytes(data, smp.data);
    }
    for (size_t p = 0; p < s.patterns.size(); ++p) {
        size_t pattern = im.Align(16);
        im.Put16(patternPointers + 2 * p, static_cast<unsigned>(pattern / 16));
        im.PutBytes(pattern, s.patterns[p]);
    }
    return im;
}

// A square wave of unsigned values, looped whole.
S3mSample LoopedSquare(uint32_t length)
{
    S3mSample sample;
    for (uint8_t v : SquareWave(length)) sample.data.push_back(static_cast<uint8_t>(v ^ 0x80));
    sample.length = sample.loopEnd = length;
    sample.flags = 1;
    return sample;
}

class S3mTest : public EngineTest {};

// One table row: the command as stored and the effect expected from it. `effectParam` is not
// compared when `effect` is -1.
struct CommandCase {
    int command;
    unsigned param;
    int effect;  // -1: no effect
    int effectParam;
};

// In this order on one channel: the D/E/F/K/L memory carries from row to row.
const CommandCase commandCases[] = {
    {1, 0x40, 15, 32},    {1, 0x06, 15, 6},     {2, 0x03, 11, 3},     {3, 0x10, 13, 0x10},
    {4, 0x30, 10, 0x30},  {4, 0x05, 10, 0x05},  {4, 0x00, 10, 0x05},  {4, 0x0F, 10, 0x0F},
    {4, 0x3F, 14, 0xA3},  {4, 0xF3, 14, 0xB3},  {11, 0x20, 6, 0x20},  {5, 0x00, 2, 0x20},
    {5, 0xF3, 14, 0x23},  {5, 0xE5, 14, 0x21},  {6, 0xF2, 14, 0x12},  {6, 0xE8, 14, 0x12},
    {6, 0x20, 1, 0x20},   {12, 0x00, 5, 0x20},  {7, 0x10, 3, 0x10},   {8, 0x44, 4, 0x44},
    {255, 0x22, 4, 0x22}, {10, 0x37, 0, 0x37},  {15, 0x20, 9, 0x20},  {17, 0x13, 14, 0x93},
    {18, 0x22, 7, 0x22},  {19, 0x15, 14, 0x35}, {19, 0x32, 14, 0x42}, {19, 0x41, 14, 0x71},
    {19, 0x91, 8, 0xA4},  {19, 0xB2, 14, 0x62}, {19, 0xF3, 14, 0xF3}, {19, 0x83, 14, 0x83},
    {19, 0xD2, 14, 0xD2}, {19, 0x25, -1, 0},    {19, 0xA1, -1, 0},    {20, 0x10, -1, 0},
    {20, 0x80, 15, 0x80}, {21, 0x47, 4, 0x42},  {24, 0x40, 8, 0x40},  {22, 0x40, -1, 0},
    {9, 0x12, -1, 0},     {13, 0x12, -1, 0},    {14, 0x12, -1, 0},    {16, 0x12, -1, 0},
    {20, 0x21, 15, 0x21}, {20, 0x20, 15, 0x20},  // tempo 32 cannot be told from speed 32
};

// Case r goes into row r of a single pattern, so the table may not grow past 64 cases. Order
// matters: command 5 with parameter 0 expects 0x20 because the command 11 just before it left that
// value in the channel's memory.
TEST_F(S3mTest, CommandsMapToInternalEffects)
{
    S3mSong song;
    S3mRows rows;
    for (const CommandCase& c : commandCases) {
        S3mCell cell{0};
        cell.volume = 10;  // keeps an entry in the row when the command maps to nothing
        cell.command = c.command;
        cell.param = c.param;
        rows.push_back({cell});
    }
    song.patterns.push_back(PackS3m(rows));
    Image im = BuildS3m(song);
    // The original engine's mapping.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    for (unsigned r = 0; r < std::size(commandCases); ++r) {
        std::vector<Entry> entries = RowEntries(0, r);
        // Checked before indexing; the volume of 10 guarantees one entry even for a command that
        // maps to nothing.
        ASSERT_EQ(entries.size(), 1u) << "row " << r;
        EXPECT_EQ(entries[0].effect, commandCases[r].effect) << Describe(entries[0]);
        if (commandCases[r].effect >= 0) {
            EXPECT_EQ(entries[0].param, commandCases[r].effectParam) << Describe(entries[0]);
        }
    }
}

// Each cell sits in its own row except `second` and `off`, which share row 5. The rows depend on
// each other, since 255 as instrument or volume recalls an earlier value on that channel.
TEST_F(S3mTest, NotesInstrumentsAndVolumes)
{
    S3mSong song;
    S3mCell c0{0};
    c0.note = 0x40;
    c0.instrument = 3;
    // Note 254 is a note cut. Its instrument 5 and volume 40 are set to show that the stored entry
    // carries 0 for both.
    S3mCell cut{0};
    cut.note = 254;
    cut.instrument = 5;
    cut.volume = 40;
    S3mCell last{0};
    last.note = 0x52;
    last.instrument = 255;
    S3mCell lastVolume{0};
    lastVolume.volume = 255;
    S3mCell loud{0};
    loud.volume = 70;
    S3mCell second{1};
    second.note = 0x30;
    second.instrument = 1;
    S3mCell off{2};  // beyond the enabled channels
    off.note = 0x30;
    off.instrument = 1;
    S3mCell noNote{0};
    noNote.note = 255;
    noNote.instrument = 2;
    song.patterns.push_back(
        PackS3m({{c0}, {cut}, {last}, {lastVolume}, {loud}, {second, off}, {noNote}}));
    Image im = BuildS3m(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    const uint8_t* block = engine.song.patternTable[0];
    EXPECT_EQ(block[0], 63);
    // Row 0 begins right after the row count byte. 0x40 means instrument and note on channel 0,
    // then come instrument 3 and note 61: octave 4, semitone 0, 4 * 12 + 0 + 13.
    EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 4), (std::vector<uint8_t>{0x40, 3, 61}));
    std::vector<Entry> e = PatternEntries(block);
    // Eight cells go in and seven entries come out, because the one on disabled channel 2 is
    // dropped.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[1].note, 128);
    EXPECT_EQ(e[1].instrument, 0);
    EXPECT_EQ(e[1].volume, 0);
    // Instrument 255 recalls the 3 from row 0, not the 5 that came with the cut.
    EXPECT_EQ(e[2].instrument, 3);
    EXPECT_EQ(e[2].note, 5 * 12 + 2 + 13);
    // Volume 255 recalls the 40 given with the cut, although the cut's own entry stores 0.
    EXPECT_EQ(e[3].volume, 40);
    // A volume of 70 is limited to 64.
    EXPECT_EQ(e[4].volume, 64);
    EXPECT_EQ(e[5].channel, 1u);
    EXPECT_EQ(e[5].note, 49);
    EXPECT_EQ(e[6].row, 6u);
    EXPECT_EQ(e[6].instrument, 2);
    // Note 255 stands for no note, so the entry keeps instrument 2 with note 0.
    EXPECT_EQ(e[6].note, 0);
    EXPECT_EQ(engine.song.channelCount, 2);
}

TEST_F(S3mTest, ChannelPans)
{
    struct Case {
        uint8_t masterVolume;
        bool panTable;
        uint8_t pan0, pan1, pan2;
    } cases[] = {
        // Channel 2 is switched off: centred, whatever it held or the table says.
        {0xB0, false, 13, 51, 32},  // stereo defaults
        {0x30, false, 32, 32, 32},  // mono
        {0xB0, true, 13, 42, 32},   // pan table: only bit 5 entries apply
    };
    for (const Case& c : cases) {
        // Bit 7 of the master volume selects stereo.
        SCOPED_TRACE(c.panTable ? "pan table" : (c.masterVolume & 0x80 ? "stereo" : "mono"));
        // A leftover value the loader must overwrite; otherwise a disabled channel that is merely
        // left alone could pass.
        engine.song.channelPan[2] = 0xEE;
        S3mSong song;
        song.masterVolume = c.masterVolume;
        song.panTable = c.panTable;
        // 0x05 lacks bit 5, so channel 0 keeps its default of 13. 0x2A has it, and its low nibble
        // 10 gives 42, that is 10 * 4 + 2. 0x27 also has it but belongs to the disabled channel.
        song.pans[0] = 0x05;
        song.pans[1] = 0x2A;
        song.pans[2] = 0x27;
        song.patterns.push_back(PackS3m({}));
        Image im = BuildS3m(song);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        EXPECT_EQ(engine.song.channelPan[0], c.pan0);
        EXPECT_EQ(engine.song.channelPan[1], c.pan1);
        EXPECT_EQ(engine.song.channelPan[2], c.pan2);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(S3mTest, SongLengthAndPlayedPatterns)
{
    S3mSong song;
    song.orders = {1, 254, 0, 255, 2};
    for (int p = 0; p < 3; ++p) {
        S3mCell cell{0};
        cell.command = 1;
        cell.param = static_cast<unsigned>(p + 1);
        song.patterns.push_back(PackS3m({{cell}}));
    }
    Image im = BuildS3m(song);
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_EQ(engine.song.lastOrder, 2);
    EXPECT_EQ(engine.song.patternTable[2], nullptr);  // only after the end marker
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    // The tracker profile keeps the tune after the end marker, pattern and all.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_EQ(engine.song.lastOrder, 4);
    ASSERT_NE(engine.song.patternTable[0], nullptr);
    ASSERT_NE(engine.song.patternTable[1], nullptr);
    EXPECT_NE(engine.song.patternTable[2], nullptr);
    EXPECT_EQ(RowEntries(1, 0)[0].param, 2);
    EXPECT_EQ(engine.song.orderList[5], 255);
    EXPECT_EQ(engine.song.initialSpeed, 5);
    EXPECT_EQ(engine.song.initialTempo, 140);
    EXPECT_EQ(engine.trackerSong.initialGlobalVolume, 96);
    EXPECT_EQ(engine.song.songFlags, SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    EXPECT_EQ(engine.song.minPeriod, 0xFFFF);
    EXPECT_EQ(engine.song.maxPeriod, 65280);
}

// The module sits 100 bytes into a file; its parapointers count from there.
TEST_F(S3mTest, ParapointersCountFromTheModuleStart)
{
    S3mSong song;
    song.flags = 0x10;
    S3mSample looped;
    // Unsigned 8-bit data. The loop ends at 6 of 8, so the last two bytes are expected to be cut
    // off.
    looped.data = {0x80, 0x90, 0x70, 0xFF, 0x00, 0x81, 0x82, 0x83};
    looped.length = 8;
    looped.loopStart = 2;
    looped.loopEnd = 6;
    looped.flags = 1;
    looped.volume = 70;
    looped.c5Speed = 9000;
    S3mSample wide;
    // Four unsigned 16-bit samples, low byte first: 0x8000, 0xFFFF, 0x0000 and 0x9234. Taking away
    // 0x8000 gives the signed values checked below.
    wide.data = {0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x34, 0x92};
    wide.length = 4;
    wide.flags = 4;
    S3mSample empty;
    empty.sampled = false;
    song.samples = {looped, wide, empty};
    S3mCell cell{0};
    cell.note = 0x40;
    cell.instrument = 1;
    song.patterns.push_back(PackS3m({{cell}}));
    Image im = BuildS3m(song);

    // The filler makes a pointer counted from the start of the file land 100 bytes too early.
    std::vector<uint8_t> file(100, 0xCC);
    file.insert(file.end(), im.bytes.begin(), im.bytes.end());
    // The stream reads straight from `file`, so the vector must outlive it and must not be resized
    // meanwhile.
    FILE* f = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(f, nullptr);
    // The current file position is what tells the loader where the module starts.
    std::fseek(f, 100, SEEK_SET);
    int result = LoadModule(f, IO_FILE, 0);
    // Closed before the result is asserted, because a failed assertion leaves the test at once and
    // would leak the handle.
    std::fclose(f);
    ASSERT_EQ(result, ENGINE_OK);

    InstrumentRecord* first = engine.song.instrumentTable[0];
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "instrument 1");
    ASSERT_EQ(first->sampleCount, 1);
    EXPECT_EQ(first->recordSize, 286u);
    SampleRecord* s = InstrumentSample(first, 0);
    // The unary plus makes a plain value of the field, as EXPECT_EQ takes its arguments by
    // reference.
    EXPECT_EQ(+s->length, 6u);
    EXPECT_EQ(+s->loopStart, 2u);
    EXPECT_EQ(+s->loopEnd, 6u);
    EXPECT_EQ(+s->c5Speed, 9000u);
    EXPECT_EQ(s->defaultVolume, 64);
    EXPECT_EQ(s->flags, SAMPLE_MODULE | SAMPLE_LOOP);
    ASSERT_TRUE(s->data != nullptr);
    const auto* v = static_cast<const int8_t*>(s->data);
    // Each byte has 128 taken away: 0x90 is 144 and gives 16, 0x70 is 112 and gives -16.
    EXPECT_EQ((std::vector<int8_t>(v, v + 6)), (std::vector<int8_t>{0, 16, -16, 127, -128, 1}));

    SampleRecord* w = InstrumentSample(engine.song.instrumentTable[1], 0);
    EXPECT_EQ(w->flags, SAMPLE_MODULE | SAMPLE_16BIT);
    ASSERT_EQ(+w->length, 4u);
    const auto* wv = static_cast<const int16_t*>(w->data);
    EXPECT_EQ((std::vector<int16_t>(wv, wv + 4)), (std::vector<int16_t>{0, 0x7FFF, -0x8000, 0x1234}));

    // The instrument without a sample still has a record in its slot.
    EXPECT_EQ(engine.song.instrumentTable[2]->sampleCount, 0);
    // Flag 0x10 brings these narrower period limits; with flags 0, SongLengthAndPlayedPatterns
    // expects 0xFFFF and 65280.
    EXPECT_EQ(engine.song.minPeriod, 1814);
    EXPECT_EQ(engine.song.maxPeriod, 13696);
    EXPECT_EQ(RowEntries(0, 0)[0].note, 61);
}

TEST_F(S3mTest, RefusesWhatDoesNotFit)
{
    S3mSong wrongType;
    // Only the type byte differs from a valid song. The SCRM tag is still there, so the tag alone
    // must not be enough to accept a file.
    wrongType.type = 17;
    Image a = BuildS3m(wrongType);
    EXPECT_EQ(LoadImage(a), ERR_NO_FORMAT);

}

TEST_F(S3mTest, InstrumentsAndPatternsPastTheTablesAreSkipped)
{
    // 130 instruments and 257 patterns: the parapointers of the ones no table
    // slot holds are passed over, and the pan table behind them is still found.
    S3mSong song;
    song.samples.resize(130);
    for (S3mSample& smp : song.samples) smp.sampled = false;
    // Cells number instruments from 1, so index 127 is the instrument 128 that the cell below
    // plays.
    song.samples[127].sampled = true;
    song.samples[127].data = std::vector<uint8_t>(8, 0x90);
    song.samples[127].length = 8;
    S3mCell cell{0};
    cell.note = 0x40;
    cell.instrument = 128;
    song.patterns.assign(257, PackS3m({}));
    song.patterns[0] = PackS3m({{cell}});
    // The pan table starts at 96 + 1 + 2 * 130 + 2 * 257 = 871. A loader that passed over only 128
    // and 256 pointers would read it from 865, six bytes early.
    song.panTable = true;
    song.pans[0] = 0x20 | 3;
    Image im = BuildS3m(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    ASSERT_NE(engine.song.instrumentTable[127], nullptr);
    EXPECT_EQ(engine.song.instrumentTable[127]->sampleCount, 1);
    EXPECT_EQ(+InstrumentSample(engine.song.instrumentTable[127], 0)->length, 8u);
    // The low nibble 3 gives 3 * 4 + 2 = 14, which differs from the stereo default of 13 and so
    // proves the table was read.
    EXPECT_EQ(engine.song.channelPan[0], 14);
    std::vector<Entry> entries = RowEntries(0, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].instrument, 128);
}

// Parapointers past the end of the file and a truncated pattern give empty data.
TEST_F(S3mTest, PointersOutsideTheFileLeaveEmptyParts)
{
    S3mSong song;
    S3mSample smp;
    smp.data = std::vector<uint8_t>(64, 0x80);
    smp.length = 64;
    song.samples = {smp};
    S3mCell cell{0};
    cell.note = 0x40;
    cell.instrument = 1;
    song.patterns.push_back(PackS3m({{cell}, {cell}, {cell}}));
    Image im = BuildS3m(song);
    // The single order is at 96, so the instrument pointer is at 97 and the pattern pointer at 99.
    size_t header = im.Get16(96 + 1) * 16u;
    im.Put16(header + 14, 0xFFFF);  // sample data far outside
    // The pattern ends inside its second cell: the missing instrument byte reads 0.
    im.bytes.resize(im.Get16(96 + 3) * 16u + 2 + 4 + 2);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_TRUE(InstrumentSample(engine.song.instrumentTable[0], 0)->data == nullptr);
    std::vector<Entry> e = PatternEntries(engine.song.patternTable[0]);
    // After the length come 0x20, 0x40, 1, 0 for the first row, then only the flag and note of the
    // second. The third row is gone altogether.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].row, 1u);
    EXPECT_EQ(e[1].note, 61);
    EXPECT_EQ(e[1].instrument, 0);
}

// Some trackers store the packed length short; the rows' own ends count, and the
// next pattern in the file is not read into this one.
TEST_F(S3mTest, PackedLengthShortOfTheRowsKeepsTheLastRows)
{
    S3mSong song;
    // Both patterns must be in the order list, since one that is never played is not loaded.
    song.orders = {0, 1};
    S3mRows rows(64);
    S3mCell speed{0};
    speed.command = 1;
    speed.param = 3;
    rows[62] = {speed};
    S3mCell note{1};
    note.note = 0x40;
    note.instrument = 1;
    rows[63] = {note};
    song.patterns.push_back(PackS3m(rows));
    // This reference is good only until the next push_back on song.patterns, which may move the
    // elements.
    std::vector<uint8_t>& first = song.patterns[0];
    // The pattern has 2 + 64 + 3 + 3 = 72 bytes, so 60 is stored. Row 62 starts at offset 64, so
    // trusting the length would lose both filled rows.
    unsigned stored = static_cast<unsigned>(first.size() - 12);
    first[0] = static_cast<uint8_t>(stored);
    first[1] = static_cast<uint8_t>(stored >> 8);
    S3mCell other{0};
    other.command = 1;
    // Differs from the 3 in the first pattern, so data read across the boundary would show.
    other.param = 9;
    song.patterns.push_back(PackS3m({{other}}));
    Image im = BuildS3m(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    std::vector<Entry> e = PatternEntries(engine.song.patternTable[0]);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].row, 62u);
    EXPECT_EQ(e[0].effect, 15);
    EXPECT_EQ(e[0].param, 3);
    EXPECT_EQ(e[1].row, 63u);
    EXPECT_EQ(e[1].channel, 1u);
    EXPECT_EQ(e[1].note, 61);
    std::vector<Entry> second = PatternEntries(engine.song.patternTable[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].param, 9);
}

// The master volume's low bits set the mix level the song plays at in the
// tracker profile, also through an AM copy; the classic profile plays all alike.
TEST_F(S3mTest, MasterVolumeSetsTheLevelHeard)
{
    S3mSong song;
    S3mSample sample;
    sample.data.assign(64, 0);
    for (unsigned i = 0; i < 64; ++i) sample.data[i] = i < 32 ? 0xF0 : 0x10;  // unsigned square
    sample.length = 64;
    sample.loopEnd = 64;
    sample.flags = 1;
    song.samples = {sample};
    S3mCell note{0};
    note.note = 0x40;
    note.instrument = 1;
    song.patterns.push_back(PackS3m({{note}}));
    const auto peak = [](uint32_t frames) {
        EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 22050), ENGINE_OK);
        EXPECT_EQ(StartMusic(), ENGINE_OK);
        std::vector<int16_t> pcm(2 * frames);
        EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(pcm.data()), frames), ENGINE_OK);
        StopOfflineRender();
        int loudest = 0;
        for (int16_t v : pcm) loudest = std::max(loudest, std::abs(int{v}));
        return loudest;
    };
    const struct {
        uint8_t master;
        unsigned level;  // 64ths of the level at 64
    } cases[] = {{0xC0, 64}, {0xB0, 48}, {0xFF, 64}, {0x90, 16}, {0x88, 16}, {0x80, 48}};
    int full = 0;
    for (const auto& c : cases) {
        song.masterVolume = c.master;
        Image im = BuildS3m(song);
        for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ASSERT_EQ(LoadImage(im), ENGINE_OK);
            const int heard = peak(2000);
            if (profile == PROFILE_TRACKER) {
                if (c.master == 0xC0) full = heard;
                EXPECT_NEAR(heard, full * c.level / 64.0, full / 64.0 + 1) << int{c.master};
                ReloadThroughAm();
                EXPECT_EQ(peak(2000), heard) << int{c.master} << ": the AM copy plays at the same level";
            } else {
                EXPECT_NEAR(heard, full, full / 32.0) << int{c.master};
            }
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        }
    }
    EXPECT_GT(full, 4000);
}

}  // namespace

// S3M commands the tracker profile keeps; Q and I share the channel's memory.
const ProfileCommandCase s3mCommands[] = {
    {17, 0x83, Extended, 0x93, RetriggerSlide, 0x83},
    {4, 0x01, VolumeSlide, 0x01, VolumeSlide, 0x01},
    {17, 0x00, Extended, 0x90, RetriggerSlide, 0x01},
    {9, 0x21, -1, 0, Tremor, 0x21},
    {9, 0x00, -1, 0, Tremor, 0x21},
    {5, 0xE3, Extended, 0x21, ExtraFinePortamento, 0x23},
    {19, 0x90, SetPanning, 0xA4, SetPanning, 0xA4},
    {19, 0x2F, -1, 0, FinetuneSpeed, 15},
    {19, 0x63, -1, 0, -1, 0},  // IT's fine pattern delay, not S3M's
};

TEST_F(S3mTest, TrackerProfileKeepsRetriggerTremorAndExtraFineSlides)
{
    S3mSong song;
    S3mRows rows;
    for (const ProfileCommandCase& c : s3mCommands) {
        S3mCell cell{0};
        cell.volume = 10;
        cell.command = static_cast<int>(c.command);
        cell.param = c.param;
        rows.push_back({cell});
    }
    song.patterns.push_back(PackS3m(rows));
    Image im = BuildS3m(song);
    ExpectProfileCommands(im, s3mCommands);
}

TEST_F(S3mTest, FinetuneSetsTheNotesC5SpeedAtOnceUntilTheNextNote)
{
    S3mSong song;
    S3mSample sample;
    sample.data = std::vector<uint8_t>(1000, 0x80);
    sample.length = sample.loopEnd = 1000;
    sample.flags = 1;
    sample.c5Speed = 16726;
    song.samples = {sample};
    auto cell = [](int note, int command, unsigned param) {
        S3mCell c{0};
        c.note = note;
        c.instrument = note >= 0 ? 1 : 0;
        c.command = command;
        c.param = param;
        return std::vector<S3mCell>{c};
    };
    constexpr int C4 = 0x40, S = 19, E = 5;
    // The note, S28, a note with S20, a slide down and S2F, which drops it, and a note.
    song.patterns.push_back(PackS3m({cell(C4, -1, 0), cell(-1, S, 0x28), cell(C4, S, 0x20), cell(-1, E, 0x08),
                                     cell(-1, S, 0x2F), cell(C4, -1, 0)}));
    Image im = BuildS3m(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    // The rate the sample plays at on each row's last tick: a C-4 plays at its C5 speed.
    std::vector<double> rates;
    for (unsigned row = 0; row < 6; ++row) {
        for (unsigned t = 0; t < 5; ++t) SequencerTick();
        const VoiceRecord* voice = MusicVoice(0);
        rates.push_back((voice->stepInteger + voice->stepFraction / 65536.0) * engine.mixRate);
    }
    StopMusic();
    const double want[] = {16726, 8363, 7895, 0, 8757, 16726};
    for (unsigned row = 0; row < 6; ++row) {
        if (want[row] != 0) {
            EXPECT_NEAR(rates[row], want[row], want[row] * 0.002) << "row " << row;
        }
    }
    EXPECT_LT(rates[3], 7895 * 0.95) << "the slide";
}

// A song of one note on a looped sample of this C5 speed.
Image OneNoteSong(int note, uint32_t c5Speed)
{
    S3mSong song;
    S3mSample sample;
    sample.data = std::vector<uint8_t>(1000, 0x80);
    sample.length = sample.loopEnd = 1000;
    sample.flags = 1;
    sample.c5Speed = c5Speed;
    song.samples = {sample};
    S3mCell cell{0};
    cell.note = note;
    cell.instrument = 1;
    song.patterns.push_back(PackS3m({{cell}}));
    return BuildS3m(song);
}

// The rate the loaded song's first note plays at, in sample values a second.
double FirstNoteRate()
{
    if (StartMusic() != ENGINE_OK) return 0;
    SequencerTick();
    const VoiceRecord* voice = MusicVoice(0);
    const double rate = (voice->stepInteger + voice->stepFraction / 65536.0) * engine.mixRate;
    StopMusic();
    return rate;
}

// A note's period over a high C5 speed is rounded: cut to a whole unit it
// played up to 0.14 % sharp, where the reference player plays the exact pitch.
TEST_F(S3mTest, HighC5SpeedsPlayTheirNotesInTune)
{
    const struct {
        uint32_t c5Speed;
        int note;
        double rate;  // the C5 speed times 2^(semitones from C-4 / 12)
    } cases[] = {{52442, 0x47, 78574.2}, {23361, 0x60, 93444.0}};
    for (const auto& c : cases) {
        Image im = OneNoteSong(c.note, c.c5Speed);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        EXPECT_NEAR(FirstNoteRate(), c.rate, c.rate * 0.0005) << c.c5Speed << " " << c.note;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

// Octave 8 plays in the tracker profile at the rates the reference player
// renders (C-8 at period 107 by its tracker's count: 16 times the C5 speed);
// octave 9 lies past the song model's notes and plays as B-8. The original rules
// drop both.
TEST_F(S3mTest, TrackerProfilePlaysOctaveEight)
{
    const struct {
        int note;
        unsigned played;  // the pattern's note byte
        double rate;
    } cases[] = {{0x80, 109, 133808.0}, {0x85, 114, 178600.0}, {0x8B, 120, 252595.0}, {0x9B, 120, 252595.0}};
    for (const auto& c : cases) {
        Image im = OneNoteSong(c.note, 8363);
        ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        EXPECT_EQ(PatternEntries(engine.song.patternTable[0])[0].note, 0) << c.note;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        EXPECT_EQ(PatternEntries(engine.song.patternTable[0])[0].note, c.played) << c.note;
        EXPECT_NEAR(FirstNoteRate(), c.rate, c.rate * 0.004) << c.note;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(S3mTest, TrackerCommandsRenderTheSameFromAnAmCopy)
{
    S3mSong song;
    song.samples = {LoopedSquare(1000)};
    S3mRows rows;
    const unsigned commands[][2] = {{17, 0x43}, {17, 0x00}, {9, 0x21}, {9, 0x00}, {4, 0x02},
                                    {17, 0x00}, {5, 0xE3}, {6, 0xE5}, {20, 0x05}, {19, 0x2C}, {19, 0x23}};
    for (const auto& c : commands) {
        S3mCell cell{0};
        cell.command = static_cast<int>(c[0]);
        cell.param = c[1];
        rows.push_back({cell});
    }
    rows[0][0].note = 0x40;
    rows[0][0].instrument = 1;
    song.patterns.push_back(PackS3m(rows));
    Image im = BuildS3m(song);
    ExpectAmCopyRendersTheSame(im, 20000);
}

// A slide down from C-1 by E60 on every row of a pattern, one looped square
// wave of 32 values a cycle: the tone heard over [from, to) seconds, in the
// tracker profile past the 16-bit period of 65,280 (27.4 Hz), in the classic
// profile held there. The tracker figures are the reference player's render of
// the same bytes.
TEST_F(S3mTest, SlidesDownPastTheSixteenBitPeriod)
{
    S3mSong song;
    song.samples = {LoopedSquare(1024)};
    S3mRows rows(64);
    for (auto& row : rows) {
        S3mCell cell{0};
        cell.command = 5;
        cell.param = 0x60;
        row.push_back(cell);
    }
    rows[0][0].note = 0x10;
    rows[0][0].instrument = 1;
    song.patterns.push_back(PackS3m(rows));
    Image im = BuildS3m(song);
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    // The last at the ceiling, a period of 0x1FFFF.
    ExpectHeardTones(6, {{0.3, 0.6, 20.96, 0.01}, {0.6, 0.9, 16.98, 0.01}, {3.0, 5.5, 13.654, 0.005}});
    // The classic mixer's whole-hertz steps play 2 % flat at this rate.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    ExpectHeardTones(6, {{3.0, 5.5, 57269824.0 / 65280 / 32, 0.03}});
    ExpectAmCopyRendersTheSame(im, 22050 * 6);
}
