// MTM modules: patterns made of 32 shared tracks of 64 three-byte rows.
#include <cstring>

#include "formats/loader.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 66;
constexpr uint32_t SAMPLE_HEADER_SIZE = 37;
constexpr uint32_t TRACK_SIZE = 192;
constexpr unsigned CHANNELS = 32;
// One little-endian 16-bit track number for each channel of a pattern.
constexpr uint32_t TRACK_NUMBERS_SIZE = CHANNELS * 2;
constexpr uint32_t ORDER_COUNT = 128;
// One buffer holds the header, one sample header at a time, the 32 tracks of one pattern and the
// track numbers of up to 256 patterns. The pattern count is a byte plus one, so the number table
// cannot outgrow its part.
constexpr uint32_t WORK_SIZE =
    HEADER_SIZE + SAMPLE_HEADER_SIZE + CHANNELS * TRACK_SIZE + 256 * TRACK_NUMBERS_SIZE;

// C5 speed of each finetune nibble, as for MOD samples.
const uint16_t finetuneSpeed[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                    7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// Turns tracks, stored channel by channel, into cells row by row. Channel 2, row 5 is found at 2 *
// 192 + 5 * 3 = 399.
void DecodePattern(PatternWriter* writer, const uint8_t* tracks)
{
    for (unsigned row = 0; row < 64; ++row) {
        for (unsigned c = 0; c < CHANNELS; ++c) {
            const uint8_t* cell = tracks + c * TRACK_SIZE + row * 3;
            // The three bytes pack a 6-bit note, a 6-bit instrument, a 4-bit effect and its
            // parameter. 0x61, 0x2C gives note 24, instrument 16 + 2 = 18 and effect 12; the note
            // is emitted as 24 + 37 = 61, while 0 stays no note.
            unsigned n = cell[0] >> 2;
            unsigned instrument = ((cell[0] & 3u) << 4) | (cell[1] >> 4);
            EmitCell(writer, c, ModSpeedEffect(cell[1] & 15u, cell[2]), cell[2], instrument, n ? n + 37 : 0, -1);
        }
        EndRow(writer);
    }
}

int ReadMtm(void* stream, uint8_t* work)
{
    uint8_t* header = work;
    uint8_t* sampleHeader = header + HEADER_SIZE;
    uint8_t* tracks = sampleHeader + SAMPLE_HEADER_SIZE;
    uint8_t* trackNumbers = tracks + CHANNELS * TRACK_SIZE;
    SongHeader& song = engine.song;

    // Later offsets are counted from here, so a module need not start at the beginning of its
    // stream.
    uint32_t base = TellStream(stream);
    ReadBlock(header, HEADER_SIZE, stream);
    SetSongName(header + 4, 20);
    unsigned trackCount = Le16(header + 24);
    // The header stores the number of the last pattern, not a count; the last order below is
    // stored the same way and needs no adjustment.
    unsigned patterns = header[26] + 1u;
    song.lastOrder = header[27];
    unsigned commentLength = Le16(header + 28);
    unsigned samples = header[30];
    // Spreads the 16 pan positions over 2 to 62: 0 becomes 2, 8 becomes 34, 15 becomes 62.
    for (unsigned c = 0; c < CHANNELS; ++c)
        song.channelPan[c] = static_cast<uint8_t>((header[34 + c] & 15) * 4 + 2);

    for (unsigned s = 0; s < samples; ++s) {
        // Read before the slot check, so that skipped headers are still consumed and the order
        // list is found behind the last one.
        ReadBlock(sampleHeader, SAMPLE_HEADER_SIZE, stream);
        // Cells name instruments 1..63: slots past the table cannot be played.
        if (s >= 128) continue;
        InstrumentRecord* instrument = NewInstrument(s, 1);
        if (!instrument) return ERR_NO_MEMORY;
        std::memcpy(instrument->name, sampleHeader, 22);
        SampleRecord* sample = InstrumentSample(instrument, 0);
        sample->length = Le32(sampleHeader + 22);
        sample->loopStart = Le32(sampleHeader + 26);
        sample->loopEnd = Le32(sampleHeader + 30);
        sample->c5Speed = finetuneSpeed[sampleHeader[34] & 15];
        sample->defaultVolume = sampleHeader[35];
        sample->flags = SAMPLE_UNSIGNED;
        if (sample->loopEnd > 2) sample->flags |= SAMPLE_LOOP | SAMPLE_MODULE;
        // Header values count bytes, the record counts sample values: a 16-bit sample of 1000
        // bytes has length 500. The loop test above still works on bytes.
        if (sampleHeader[36] & 1) {
            sample->flags |= SAMPLE_16BIT;
            sample->length /= 2;
            sample->loopStart /= 2;
            sample->loopEnd /= 2;
        }
    }

    ReadBlock(song.orderList, ORDER_COUNT, stream);
    std::memset(song.orderList + ORDER_COUNT, 255, sizeof song.orderList - ORDER_COUNT);

    // 194 is the 66-byte header plus the 128 orders. With 10 samples the tracks start at 194 + 370
    // = 564 bytes from the base.
    uint32_t trackBase = base + 194 + SAMPLE_HEADER_SIZE * samples;
    uint32_t tableOffset = trackBase + TRACK_SIZE * trackCount;
    // A table the file does not reach leaves every pattern empty.
    std::memset(trackNumbers, 0, patterns * TRACK_NUMBERS_SIZE);
    if (SeekStream(stream, static_cast<int32_t>(tableOffset), 0) == 0)
        ReadBlock(trackNumbers, patterns * TRACK_NUMBERS_SIZE, stream);

    for (unsigned p = 0; p < patterns; ++p) {
        // The track buffer is reused, so without clearing it an empty channel would repeat its
        // track from the pattern before.
        std::memset(tracks, 0, CHANNELS * TRACK_SIZE);
        for (unsigned c = 0; c < CHANNELS; ++c) {
            unsigned t = Le16(trackNumbers + p * TRACK_NUMBERS_SIZE + 2 * c);
            // Track 0 and numbers past the stored tracks leave the channel empty.
            if (t == 0 || t > trackCount) continue;
            // Stored tracks are numbered from 1: track 3 begins 2 * 192 = 384 bytes after the
            // track base.
            if (SeekStream(stream, static_cast<int32_t>(trackBase + TRACK_SIZE * (t - 1)), 0) == 0)
                ReadBlock(tracks + c * TRACK_SIZE, TRACK_SIZE, stream);
        }
        PatternWriter writer;
        if (BeginPattern(&writer, 64) != ENGINE_OK) return ERR_NO_PATTERN_MEMORY;
        DecodePattern(&writer, tracks);
        FinishPattern(&writer, p);
    }

    // The sample data follows the comment.
    uint32_t dataOffset = tableOffset + patterns * TRACK_NUMBERS_SIZE + commentLength;
    bool haveData = SeekStream(stream, static_cast<int32_t>(dataOffset), 0) == 0;
    // Stops at 128 like the header loop, which created no instruments beyond that.
    for (unsigned s = 0; s < samples && s < 128; ++s) {
        SampleRecord* sample = InstrumentSample(song.instrumentTable[s], 0);
        // Without reachable data each sample is emptied but still goes through ReadSampleData.
        if (!haveData) sample->length = 0;
        int result = ReadSampleData(sample, stream);
        if (result != ENGINE_OK) return result;
    }

    song.initialSpeed = 6;
    song.initialTempo = 125;
    FinishTrackerSong(SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    return ENGINE_OK;
}

}  // namespace

int LoadMtm(void* stream)
{
    return LoadWithWork(stream, WORK_SIZE, ReadMtm);
}

}  // namespace tessel
