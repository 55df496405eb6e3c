// Amiga-style MOD modules with 31 samples, 4-channel and multichannel.
#include <cstring>

#include "formats/fmt_mod.h"
#include "core/atomics.h"
#include "formats/loader.h"
#include "sequencer/pitch.h"

namespace tessel {
namespace {

constexpr uint32_t TITLE_SIZE = 20;
constexpr uint32_t ORDER_BLOCK_SIZE = 134;  // song length, restart, 128 orders, signature
constexpr uint32_t SAMPLE_HEADER_SIZE = 30;
constexpr unsigned SAMPLE_COUNT = 31;
// Room for 64 rows of 32 channels at 4 bytes a cell, 8192 bytes: the largest pattern that the
// limit in ChannelsOf lets through.
constexpr uint32_t PATTERN_BUFFER_SIZE = 64 * 32 * 4;

// Indexed by the low four bits of a sample's finetune byte, read as a signed nibble: 0 to 7 rise
// from 8363, while 8 to 15 stand for -8 to -1 and climb from 7895 to just below it.
const uint16_t finetuneSpeed[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                    7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// Scratch buffers that LoadMod owns for one load; every return after their allocation goes through
// FreeWork.
struct WorkBuffers {
    uint8_t* title;
    uint8_t* orders;
    uint8_t* samples;
    uint8_t* pattern;
};

void FreeWork(WorkBuffers* work)
{
    engine.hooks.release(work->title);
    engine.hooks.release(work->orders);
    engine.hooks.release(work->samples);
    engine.hooks.release(work->pattern);
}

// 0 when the signature is unknown or names a count the patterns cannot hold.
unsigned ChannelsOf(const uint8_t* signature)
{
    // The tests run one after another and a later match overrides an earlier one. "8CHN" gives 8
    // by its first digit, "16CH" gives 10 * 1 + 6 = 16, and "33CH" ends as 0 because of the range
    // check.
    int channels = 0;
    if (std::memcmp(signature, "M.K.", 4) == 0 || std::memcmp(signature, "M!K!", 4) == 0 ||
        std::memcmp(signature, "FLT4", 4) == 0)
        channels = 4;
    if (std::memcmp(signature, "CD81", 4) == 0) channels = 8;
    if (std::memcmp(signature + 1, "CHN", 3) == 0) channels = signature[0] - '0';
    if (std::memcmp(signature + 2, "CH", 2) == 0)
        channels = 10 * (signature[0] - '0') + (signature[1] - '0');
    return channels >= 1 && channels <= 32 ? static_cast<unsigned>(channels) : 0;
}

}  // namespace

// The note byte of a period: the first table period at or below it, so a period
// between two table values takes the higher note; below the table it is 97.
unsigned ModPeriodToNote(unsigned period)
{
    // Two periods are settled before the table search: 0 gives 0, and 4095, with all twelve bits
    // set, gives 12.
    if (period == 0) return 0;
    if (period == 4095) return 12;
    for (unsigned j = 0; j < 60; ++j)
        if (modNotePeriods[j] <= period) return MOD_FIRST_NOTE + 1 + j;
    return 97;
}

// Reads the stream strictly forwards: title, sample headers, order block, patterns, then sample
// data, so each step depends on the one before consuming exactly its share. An unknown signature
// is turned down before engine.song is touched; later errors return with the song partly filled.
int LoadMod(void* stream)
{
    WorkBuffers work = {
        static_cast<uint8_t*>(engine.hooks.allocate(TITLE_SIZE)),
        static_cast<uint8_t*>(engine.hooks.allocate(ORDER_BLOCK_SIZE)),
        static_cast<uint8_t*>(engine.hooks.allocate(SAMPLE_COUNT * SAMPLE_HEADER_SIZE)),
        static_cast<uint8_t*>(engine.hooks.allocate(PATTERN_BUFFER_SIZE)),
    };
    if (!work.title || !work.orders || !work.samples || !work.pattern) {
        FreeWork(&work);
        return ERR_NO_MEMORY;
    }
    ReadBlock(work.title, TITLE_SIZE, stream);
    ReadBlock(work.samples, SAMPLE_COUNT * SAMPLE_HEADER_SIZE, stream);
    ReadBlock(work.orders, ORDER_BLOCK_SIZE, stream);
    // The signature follows the length byte, the restart byte and 128 orders: 2 + 128 = 130.
    unsigned channels = ChannelsOf(work.orders + 130);
    if (channels == 0) {
        FreeWork(&work);
        return ERR_NO_FORMAT;
    }

    SongHeader& song = engine.song;
    SetSongName(work.title, TITLE_SIZE);
    SetMixLevel(ChannelShareLevel(channels));
    // A length over 128 would play positions the file does not have.
    unsigned length = work.orders[0] > 128 ? 128 : work.orders[0];
    song.lastOrder = static_cast<uint8_t>(length - 1);
    std::memcpy(song.orderList, work.orders + 2, 128);
    std::memset(song.orderList + 128, 255, 128);
    // All 128 entries count, even those past the song length, because the sample data starts after
    // the last stored pattern. If the highest entry is 5, six patterns are read.
    unsigned patterns = 0;
    for (unsigned i = 0; i < 128; ++i)
        if (work.orders[2 + i] + 1u > patterns) patterns = work.orders[2 + i] + 1u;

    for (unsigned s = 0; s < SAMPLE_COUNT; ++s) {
        const uint8_t* header = work.samples + s * SAMPLE_HEADER_SIZE;
        InstrumentRecord* instrument = NewInstrument(s, 1);
        if (!instrument) {
            FreeWork(&work);
            return ERR_NO_MEMORY;
        }
        std::memcpy(instrument->name, header, 22);
        SampleRecord* sample = InstrumentSample(instrument, 0);
        // Lengths and loop points are big-endian counts of 2-byte words, hence the doubling:
        // 0x0100 means 512 bytes.
        sample->length = 2u * Be16(header + 22);
        sample->c5Speed = finetuneSpeed[header[24] & 15];
        sample->defaultVolume = header[25];
        sample->loopStart = 2u * Be16(header + 26);
        sample->loopEnd = sample->loopStart + 2u * Be16(header + 28);
        // A loop start of 0 with a length of one word gives an end of 2, which counts as no loop.
        sample->flags = sample->loopEnd > 2 ? SAMPLE_LOOP | SAMPLE_MODULE : 0;
    }

    for (unsigned p = 0; p < patterns; ++p) {
        PatternWriter writer;
        if (BeginPattern(&writer, 64, 32) != ENGINE_OK) {
            FreeWork(&work);
            return ERR_NO_PATTERN_MEMORY;
        }
        // One channel takes 64 rows * 4 bytes = 256 bytes.
        ReadBlock(work.pattern, channels * 256, stream);
        const uint8_t* cell = work.pattern;
        for (unsigned row = 0; row < 64; ++row) {
            for (unsigned c = 0; c < channels; ++c, cell += 4) {
                // The period has 12 bits, its top four in the low half of byte 0: 0x01 and 0xAC
                // give 0x1AC = 428.
                unsigned period = ((cell[0] & 0x0Fu) << 8) | cell[1];
                // The instrument number is split too: byte 0 supplies the 16 and byte 2 the low
                // four bits, so 0x11 and 0x2C give 16 + 2 = 18.
                unsigned instrument = (cell[2] >> 4) + (cell[0] & 0x10u);
                EmitCell(&writer, c, ModSpeedEffect(cell[2] & 15u, cell[3]), cell[3], instrument, ModPeriodToNote(period),
                         -1);
            }
            EndRow(&writer);
        }
        FinishPattern(&writer, p);
    }

    // Sample data lies back to back in header order, with the lengths taken from the headers
    // above.
    for (unsigned s = 0; s < SAMPLE_COUNT; ++s) {
        int result = ReadSampleData(InstrumentSample(song.instrumentTable[s], 0), stream);
        if (result != ENGINE_OK) {
            FreeWork(&work);
            return result;
        }
    }

    // The four pan values repeat across all 64 channels, outer pair against inner pair: channel 5
    // takes pans[1], 51.
    static const uint8_t pans[4] = {13, 51, 51, 13};
    for (unsigned c = 0; c < 64; ++c) song.channelPan[c] = pans[c % 4];
    song.songFlags = SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS;
    song.initialSpeed = 6;
    song.initialTempo = 125;
    StoreRelease(song.channelCount, static_cast<uint8_t>(HighestChannel() + 1));
    song.minPeriod = 1814;
    song.maxPeriod = 13696;
    FreeWork(&work);
    return ENGINE_OK;
}

}  // namespace tessel
