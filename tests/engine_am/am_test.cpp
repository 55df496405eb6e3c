/*
 * Builds small songs by hand in the global engine, saves them as AM files in memory, and checks
 * sizes, offsets and the song that loading gives back. Block, AddInstrument and SetSong make the
 * parts, and the tests fill the pattern table themselves before saving. The last test changes a
 * good file one byte at a time or cuts it, and expects a refusal except where the cut falls
 * between two chunks.
 */
#include "am_fixture.h"

using namespace tessel;

namespace {

// The memory comes from the engine's own hooks because the block becomes part of the song and is
// given back through hooks.release.
uint8_t* Block(std::initializer_list<uint8_t> bytes, size_t zeros = 0)
{
    auto* block = static_cast<uint8_t*>(engine.hooks.allocate(static_cast<uint32_t>(bytes.size() + zeros)));
    std::copy(bytes.begin(), bytes.end(), block);
    std::memset(block + bytes.size(), 0, zeros);
    return block;
}

// An instrument with one sample of `length` values (8-bit unless wide).
InstrumentRecord* AddInstrument(unsigned slot, uint32_t length, bool wide = false)
{
    auto* instrument = static_cast<InstrumentRecord*>(
        engine.hooks.allocate(INSTRUMENT_HEADER_SIZE + SAMPLE_RECORD_SIZE));
    std::memset(static_cast<void*>(instrument), 0, INSTRUMENT_HEADER_SIZE + SAMPLE_RECORD_SIZE);
    std::memcpy(instrument->magic, "INST", 4);
    // 222 bytes of instrument fields plus one 64-byte sample record; the sample data is not
    // counted here, only in the saved chunk's size.
    instrument->recordSize = 222 + 64;
    instrument->slot = static_cast<uint8_t>(slot);
    std::strcpy(instrument->name, "lead");
    instrument->sampleCount = 1;
    instrument->envelopeFlags = 0x11;
    instrument->volumeEnvelope[1] = {10, 40};
    instrument->fadeout = 300;
    SampleRecord* sample = InstrumentSample(instrument, 0);
    std::memcpy(sample->magic, "SAMP", 4);
    sample->chunkSize = 56;
    sample->length = length;
    sample->loopStart = 4;
    sample->loopEnd = length;
    sample->flags = SAMPLE_LOOP | (wide ? SAMPLE_16BIT : 0);
    sample->loadFlags = LOAD_CONVERTED;
    sample->defaultVolume = 60;
    sample->c5Speed = 8363;
    // Leaves room for 31 values beyond the length, which the saved file does not carry: 100 8-bit
    // values take 131 bytes here but 100 in the file.
    uint32_t bytes = (length + 31) * (wide ? 2 : 1);
    auto* data = static_cast<uint8_t*>(engine.hooks.allocate(bytes));
    // Neighbouring bytes differ, so data that was shifted on the way shows in a comparison.
    for (uint32_t k = 0; k < bytes; ++k) data[k] = static_cast<uint8_t>(k * 3 + 1);
    sample->data = data;
    engine.song.instrumentTable[slot] = instrument;
    return instrument;
}

void SetSong(uint8_t channels, uint8_t flags)
{
    SongHeader& song = engine.song;
    std::strcpy(song.songName, "round trip");
    std::strcpy(song.songExtraText, "second text");
    song.channelCount = channels;
    song.songFlags = flags;
    song.lastOrder = 2;
    song.orderList[0] = 0;
    song.orderList[1] = 254;
    song.orderList[2] = 1;
    // Pans stay within the reader's limit of 64 for up to five channels (4 * 16 = 64); a song with
    // more channels must set its own.
    for (unsigned c = 0; c < channels; ++c) song.channelPan[c] = static_cast<uint8_t>(c * 16);
    song.initialSpeed = 5;
    song.initialTempo = 140;
    song.globalVolume = 100;
}

uint32_t Le32At(const std::vector<uint8_t>& file, size_t at)
{
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t{file[at + 3]} << 24);
}

// 64 rows; row 0 holds channel 0 with instrument `instrument` and a note.
uint8_t* RowPattern(uint8_t instrument)
{
    // The first byte is the number of the last row, and the 64 zeros end one row each, so the
    // block is 4 + 64 = 68 bytes.
    return Block({63, 0x40, instrument, 61}, 64);
}

}  // namespace

TEST_F(AmTest, SizeOfASmallSong)
{
    const uint8_t C = 4;
    SetSong(C, SONG_ROW_PATTERNS);
    engine.song.patternTable[0] = RowPattern(1);
    AddInstrument(0, 100);
    AddInstrument(5, 50);  // used by no pattern: not saved
    // The terms are the RIFF header, MAIN with one pan per channel, the orders, the pattern and
    // the instrument in slot 0: 12 + 85 + 12 + 81 + 394 = 584 bytes.
    uint32_t expected = 12 + (8 + 73 + C) + (8 + 2 + 2) + (8 + 68 + 5) + (8 + 222 + 64 + 100);
    EXPECT_EQ(SaveModule(nullptr, 0, 0), expected);
    std::vector<uint8_t> file = Save();
    ASSERT_EQ(file.size(), expected);
    EXPECT_EQ(Le32At(file, 4), expected - 8);
    size_t patt = 12 + 8 + 73 + C + 8 + 4;
    EXPECT_EQ(std::memcmp(&file[patt], "PATT", 4), 0);
    EXPECT_EQ(Le32At(file, patt + 4), 68u + 5);
    // For a row pattern the length field holds one less than the 68 bytes stored.
    EXPECT_EQ(Le32At(file, patt + 9), 67u);
    EXPECT_EQ(std::memcmp(&file[patt + 81], "INST", 4), 0);
    EXPECT_EQ(Le32At(file, patt + 85), 222u + 64 + 100);
    EXPECT_EQ(Le32At(file, patt + 81 + 230 + 4), 56u + 100);  // the sample's size field
    // Saving adds the data size in the file only; the record in memory keeps its 286.
    EXPECT_EQ(engine.song.instrumentTable[0]->recordSize, 222u + 64);

    // The same song with an empty pattern uses no instrument.
    engine.hooks.release(engine.song.patternTable[0]);
    engine.song.patternTable[0] = Block({63}, 64);
    EXPECT_EQ(SaveModule(nullptr, 0, 0), 12u + (8 + 73 + C) + (8 + 4) + (8 + 65 + 5));
}

TEST_F(AmTest, RowPatternSongRoundTrips)
{
    SetSong(3, SONG_ROW_PATTERNS | SONG_AMIGA_PERIODS);
    engine.song.minPeriod = 1814;
    engine.song.maxPeriod = 13696;
    engine.song.patternTable[0] = RowPattern(4);  // instrument byte 4: slot 3
    engine.song.patternTable[1] = Block({1, 0xA2, 0x03, 0x0C, 2, 0x81, 0x20, 0x0F, 0, 0});
    // This pattern is the only one that names slot 0, so the slot missing after the reload shows
    // that an unsaved pattern does not mark an instrument as used.
    engine.song.patternTable[254] = RowPattern(1);  // never saved
    AddInstrument(3, 200, true);
    AddInstrument(0, 10);
    std::vector<uint8_t> file = Save();
    std::vector<uint8_t> before = Snapshot();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    ASSERT_EQ(Load(file), ENGINE_OK);
    EXPECT_EQ(engine.song.patternTable[254], nullptr);
    EXPECT_EQ(engine.song.instrumentTable[0], nullptr);
    ASSERT_NE(engine.song.instrumentTable[3], nullptr);
    EXPECT_EQ(std::memcmp(engine.song.patternTable[1], "\x01\xA2\x03\x0C\x02\x81\x20\x0F\x00\x00", 10), 0);
    EXPECT_EQ(Save(), file);
    // Only the unused slot 0 is missing from the reloaded model.
    AddInstrument(0, 10);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AmTest, EventSongRoundTripsAndMarksInstrumentsOfControlCode0)
{
    SetSong(2, 0);
    // set instrument 3 on channel 1; code 9 takes no argument, so the next byte
    // is the next event; a note; the end marker.
    engine.song.patternTable[0] =
        Block({0x41, 0x00, 0x03, 0xC0, 0x10, 0x00, 0x09, 0x01, 0x48, 0x40, 0x80, 0x00, 0x00});
    engine.song.patternTable[1] = Block({0x40, 0x04, 0xFF, 0xFF, 0x80, 0x00, 0x00});
    // Event patterns name the slot itself, so argument 3 means slot 3, while the instrument byte
    // of a row pattern is one higher than its slot.
    AddInstrument(3, 64);
    std::vector<uint8_t> file = Save();
    EXPECT_EQ(file.size(), 12u + (8 + 73 + 2) + (8 + 4) + (8 + 13 + 5) + (8 + 7 + 5) + (8 + 222 + 64 + 64));
    size_t note = 12 + 8 + 75 + 8 + 4;
    EXPECT_EQ(std::memcmp(&file[note], "NOTE", 4), 0);
    EXPECT_EQ(Le32At(file, note + 9), 13u);  // an event chunk stores the length itself
    std::vector<uint8_t> before = Snapshot();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    ASSERT_EQ(Load(file), ENGINE_OK);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(std::memcmp(engine.song.patternTable[0], "\x41\x00\x03\xC0\x10\x00\x09\x01\x48\x40\x80\x00\x00", 13), 0);
}

TEST_F(AmTest, ReservedEffectVoicesRefuseNoSong)
{
    // A tracker loader takes a 32-channel song with 40 effect voices reserved
    // (the music then plays on the voices left); so does the reader of its AM.
    ASSERT_EQ(SetEffectVoiceCount(40), 1);
    SetSong(32, SONG_ROW_PATTERNS);
    // SetSong's c * 16 passes 64 from channel 5 on (80), and the reader refuses such a pan.
    std::memset(engine.song.channelPan, 32, 32);
    engine.song.patternTable[0] = RowPattern(1);
    AddInstrument(0, 20);
    std::vector<uint8_t> file = Save();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    ASSERT_EQ(Load(file), ENGINE_OK);
    EXPECT_EQ(engine.song.channelCount, 32);
    EXPECT_EQ(engine.effectVoiceCount, 40);
}

TEST_F(AmTest, NothingToSaveWithoutASong)
{
    EXPECT_EQ(SaveModule(nullptr, 0, 0), 0u);
}

namespace {

// A valid file to damage: 2 channels, one row pattern, one instrument.
std::vector<uint8_t> GoodFile()
{
    SetSong(2, SONG_ROW_PATTERNS);
    engine.song.patternTable[0] = RowPattern(1);
    AddInstrument(0, 20);
    std::vector<uint8_t> file(SaveModule(nullptr, 0, 0));
    SaveModule(file.data(), IO_MEMORY, static_cast<uint32_t>(file.size()));
    ReleaseSong();
    return file;
}

}  // namespace

TEST_F(AmTest, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = GoodFile();
    // With two channels the offsets come to pans 93, order 95, patt 107, inst 188 and sample 418,
    // in a file of 502 bytes.
    const size_t main = 12, pans = main + 8 + 73, order = pans + 2, patt = order + 8 + 4;
    const size_t inst = patt + 8 + 5 + 68, sample = inst + 230;
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Two cases change one byte of a larger size: 40 at offset 4 turns the RIFF size 494 (0x1EE)
    // into 296 (0x128), which ends inside the INST chunk, and 2 at inst + 5 raises that chunk's
    // size from 306 to 562.
    const Damage table[] = {
        {"channel count 0", main + 8 + 65, 0},
        {"channel count 65", main + 8 + 65, 65},
        {"channel count disagrees with MAIN size", main + 8 + 65, 3},
        {"global volume above 128", main + 8 + 72, 129},
        {"pan above 64", pans, 65},
        {"order chunk size", order + 4, 9},
        {"pattern length disagrees", patt + 9, 70},
        {"row count beyond the block", patt + 13, 64},
        {"entry beyond the song's channels", patt + 14, 0x42},
        {"instrument slot above 127", inst + 9, 128},
        {"sample count beyond the chunk", inst + 38, 2},
        {"sample size field disagrees", sample + 4, 57},
        {"sample length beyond the chunk", sample + 40, 21},
        {"chunk beyond the RIFF size", 4, 40},
        {"chunk beyond the file", inst + 5, 2},
        {"song flags name the other encoding", main + 8 + 64, 0},
    };
    for (const Damage& d : table) {
        std::vector<uint8_t> file = good;
        file[d.at] = d.value;
        EXPECT_EQ(Load(file), ERR_NO_FORMAT) << d.what;
        EXPECT_EQ(engine.song.channelCount, 0) << d.what;
    }
    std::vector<uint8_t> noMain(good.begin(), good.begin() + 12);
    noMain.insert(noMain.end(), good.begin() + pans + 2, good.end());
    noMain[4] = static_cast<uint8_t>(noMain.size() - 8);
    noMain[5] = 0;
    EXPECT_EQ(Load(noMain), ERR_NO_FORMAT) << "no MAIN";

    std::vector<uint8_t> cutInside(good.begin(), good.end() - 5);
    EXPECT_EQ(Load(cutInside), ERR_NO_FORMAT) << "cut inside a chunk";

    // Cut at a chunk boundary: what came before is the song.
    std::vector<uint8_t> cutBetween(good.begin(), good.begin() + inst);
    // The RIFF size still says 494 though only 188 bytes are given, so a size beyond the data is
    // not refused on its own.
    ASSERT_EQ(Load(cutBetween), ENGINE_OK);
    EXPECT_EQ(engine.song.channelCount, 2);
    EXPECT_NE(engine.song.patternTable[0], nullptr);
    EXPECT_EQ(engine.song.instrumentTable[0], nullptr);
}
