// XM modules: packed patterns of up to 256 rows, instruments with several delta
// coded samples, a note-to-sample map, envelopes and fadeout.
#include <cmath>
#include <cstring>

#include "formats/fmt_s3m_common.h"
#include "core/atomics.h"
#include "formats/extras.h"
#include "formats/fmt_xm.h"
#include "formats/playback.h"
#include "sequencer/rows.h"
#include "sequencer/slide_memory.h"

namespace tessel {
namespace {

constexpr uint32_t INTRO_SIZE = 60;
constexpr uint32_t HEADER_SIZE = 276;  // from offset 60: header size, fields, orders
constexpr uint32_t INSTRUMENT_SIZE = 239;
constexpr uint32_t SAMPLE_HEADER_SIZE = 40;
constexpr uint32_t PATTERN_HEADER_SIZE = 9;
constexpr uint32_t PACKED_SIZE = 49152;
constexpr unsigned MAX_CHANNELS = 32;
constexpr unsigned MAX_ROWS = 256;
constexpr unsigned MAX_PATTERNS = 256;
constexpr unsigned MAX_INSTRUMENTS = 128;
constexpr unsigned MAX_SAMPLES = 255;  // what an instrument record can count
constexpr unsigned MAP_FIRST_NOTE = 12;
constexpr unsigned ENVELOPE_POINTS = 10;
constexpr unsigned FILE_ENVELOPE_POINTS = 12;

struct Work {
    uint8_t intro[INTRO_SIZE];
    uint8_t header[HEADER_SIZE];
    uint8_t instrument[INSTRUMENT_SIZE];
    uint8_t sample[SAMPLE_HEADER_SIZE];
    uint8_t patternHeader[PATTERN_HEADER_SIZE];
    uint8_t packed[PACKED_SIZE];
};

struct XmSong {
    void* stream;
    uint32_t base;
    unsigned channels;
    unsigned patterns;
    unsigned instruments;
    uint64_t position;  // of the next pattern or instrument, from base
    uint8_t memory[MAX_CHANNELS][SLIDE_MEMORY_COUNT];
};

struct XmCell {
    unsigned note, instrument, volume, effect, param;
};

// The classic profile's effect handlers take parameter 0 as "nothing", so the
// remembered value is written into the cell; the tracker profile keeps the
// memories as it plays. The volume column neither uses nor sets them here.
void RecallCellParam(uint8_t* memory, XmCell* cell)
{
    if (SongPlays(PLAY_XM_SLIDE_MEMORY)) return;
    uint8_t param = static_cast<uint8_t>(cell->param);
    RecallSlideParam(memory, cell->effect, &param);
    cell->param = param;
}

XmCell ReadCell(ByteCursor* cursor)
{
    XmCell cell = {0, 0, 0, 0, 0};
    uint8_t first = NextByte(cursor);
    uint8_t present = first & 0x80 ? first : 0x1F;
    if (!(first & 0x80))
        cell.note = first;
    else if (present & 1)
        cell.note = NextByte(cursor);
    if (present & 2) cell.instrument = NextByte(cursor);
    cell.volume = (present & 4) ? NextByte(cursor) : 0xD0;
    if (present & 8) cell.effect = NextByte(cursor);
    if (present & 16) cell.param = NextByte(cursor);
    return cell;
}

// A cell without an effect of its own takes one from its volume column.
MappedEffect VolumeColumnEffect(unsigned v)
{
    unsigned x = v & 15;
    switch (v >> 4) {
    case 0x6: return {VolumeSlide, static_cast<uint8_t>(x)};
    case 0x7: return {VolumeSlide, static_cast<uint8_t>(x * 16)};
    case 0x8: return {Extended, static_cast<uint8_t>(0xB0 + x)};
    case 0x9: return {Extended, static_cast<uint8_t>(0xA0 + x)};
    case 0xA: return {Vibrato, static_cast<uint8_t>(x * 16)};
    case 0xB: return {Vibrato, static_cast<uint8_t>(x)};
    case 0xC: return {Extended, static_cast<uint8_t>(0x80 + x)};
    case 0xF: return {TonePortamento, static_cast<uint8_t>(x * 16)};
    default: return {0, 0};
    }
}

// The XM commands G to X as internal effects; {0, 0} where the song does not play one.
MappedEffect XmHighCommand(unsigned command, unsigned param)
{
    const auto effect = [param](unsigned e) {
        return MappedEffect{static_cast<uint8_t>(e), static_cast<uint8_t>(param)};
    };
    switch (command) {
    case 16: return SongPlays(PLAY_SONG_VOLUMES) ? effect(GlobalVolume) : MappedEffect{0, 0};
    case 17:
        if (!SongPlays(PLAY_SONG_VOLUMES)) return {0, 0};
        // Up wins over down where both are given; neither is a fine slide.
        return {GlobalVolumeSlide, static_cast<uint8_t>((param >> 4) != 0 ? param & 0xF0 : param & 15)};
    case 21: return SongPlays(PLAY_ENVELOPE_POSITION) ? effect(EnvelopePosition) : MappedEffect{0, 0};
    case 25: return SongPlays(PLAY_SLIDES) ? effect(WidePanningSlide) : MappedEffect{0, 0};
    case 27: return SongPlays(PLAY_RETRIGGER_VOLUME) ? effect(RetriggerSlide) : MappedEffect{0, 0};
    case 29: return SongPlays(PLAY_TREMOR) ? effect(Tremor) : MappedEffect{0, 0};
    case 33:
        // X1y up and X2y down; the other X commands are not played.
        if ((param >> 4) != 1 && (param >> 4) != 2) return {0, 0};
        return SongPlays(PLAY_EXTRA_FINE_PORTAMENTO) ? effect(ExtraFinePortamento) : MappedEffect{0, 0};
    default: return {0, 0};
    }
}

// The tracker profile's volume column: a volume or pan is the cell's volume byte,
// the other commands its second command, as the format's tracker plays them (the
// slides set the memories of their kinds, the tone portamento's speed is 3xx's).
// Returns the volume byte, or -1. Commands whose 0 does nothing are left out.
int EmitVolumeColumn(PatternWriter* writer, unsigned channel, unsigned v)
{
    const unsigned x = v & 15;
    MappedEffect second = {0, 0};
    switch (v >> 4) {
    case 0x1: case 0x2: case 0x3: case 0x4: return static_cast<int>(v - 0x10);
    case 0x5: return v == 0x50 ? 64 : -1;
    case 0x6: second = {VolumeSlide, static_cast<uint8_t>(x)}; break;
    case 0x7: second = {VolumeSlide, static_cast<uint8_t>(x << 4)}; break;
    case 0x8: second = {Extended, static_cast<uint8_t>(0xB0 + x)}; break;
    case 0x9: second = {Extended, static_cast<uint8_t>(0xA0 + x)}; break;
    case 0xA: second = {VibratoSpeed, static_cast<uint8_t>(x)}; break;
    // Its own depth or, with 0, the vibrato as it stands.
    case 0xB: EmitSecondCommand(writer, channel, Vibrato, x); return -1;
    // The pan of 0..255 in steps of 16 on the model's 0..64, and slides of so
    // many 256ths a tick, which leave P's memory alone.
    case 0xC: return static_cast<int>(VOLUME_COLUMN_PAN + (x * 16 * 64 + 127) / 255);
    case 0xD: second = {ColumnPanningSlide, static_cast<uint8_t>(x)}; break;
    case 0xE: second = {ColumnPanningSlide, static_cast<uint8_t>(x << 4)}; break;
    case 0xF: EmitSecondCommand(writer, channel, TonePortamento, x << 4); return -1;
    default: return -1;
    }
    if (x != 0) EmitSecondCommand(writer, channel, second.effect, second.param);
    return -1;
}

void EmitXmCell(PatternWriter* writer, unsigned channel, XmCell cell)
{
    if (cell.effect == 8) cell.param /= 2;
    if (cell.effect == 28 || cell.effect == 34) cell.effect = 8;
    if (cell.effect == 20) cell.note = 97;  // key off
    // Commands above 15 have numbers of their own where the song plays them.
    if (cell.effect > 15) {
        const MappedEffect high = XmHighCommand(cell.effect, cell.param);
        cell.effect = high.effect;
        cell.param = high.param;
    } else {
        cell.effect = ModSpeedEffect(cell.effect, cell.param);
    }
    MappedEffect effect = {static_cast<uint8_t>(cell.effect), static_cast<uint8_t>(cell.param)};
    int volume = -1;
    if (SongPlays(PLAY_VOLUME_COLUMN_COMMANDS)) {
        volume = EmitVolumeColumn(writer, channel, cell.volume);
    } else {
        if (cell.effect == 0 && cell.param == 0) effect = VolumeColumnEffect(cell.volume);
        if (cell.volume >= 0x10 && cell.volume <= 0x50) volume = static_cast<int>(cell.volume - 16);
    }
    unsigned note = 0;
    if (cell.note == 97)
        note = NOTE_KEY_OFF;
    else if (cell.note >= 1 && cell.note < 97)
        note = cell.note + 12;
    EmitCell(writer, channel, effect.effect, effect.param, InstrumentByte(cell.instrument), note,
             volume);
}

// Reads the header of the pattern at `start`; returns where its packed data ends.
uint64_t ReadPatternHeader(XmSong* song, Work* work, uint64_t start)
{
    uint8_t* h = work->patternHeader;
    ReadAt(song->stream, song->base, start, h, PATTERN_HEADER_SIZE);
    return start + Le32(h) + Le16(h + 7);
}

int LoadPattern(XmSong* song, Work* work, unsigned number, uint64_t start)
{
    const uint8_t* h = work->patternHeader;
    ReadPatternHeader(song, work, start);
    // The format's trackers never store 0 rows; such a file plays 64 and its
    // packed data fills them. Rows past the 256 a pattern block holds are cut.
    unsigned rows = Le16(h + 5) ? Le16(h + 5) : 64;
    if (rows > MAX_ROWS) rows = MAX_ROWS;
    uint32_t packedSize = Le16(h + 7);
    if (packedSize > PACKED_SIZE) return ERR_NO_FORMAT;
    uint64_t data = start + Le32(h);
    ByteCursor cursor = {work->packed,
                         ReadAt(song->stream, song->base, data, work->packed, packedSize), 0};

    PatternWriter writer;
    int result = BeginPattern(&writer, rows);
    if (result != ENGINE_OK) return result;
    // A pattern without packed data holds only empty rows.
    for (unsigned row = 0; row < rows; ++row) {
        for (unsigned c = 0; c < song->channels && cursor.size; ++c) {
            XmCell cell = ReadCell(&cursor);
            RecallCellParam(song->memory[c], &cell);
            EmitXmCell(&writer, c, cell);
        }
        EndRow(&writer);
    }
    FinishPattern(&writer, number);
    return ENGINE_OK;
}

uint8_t PackNibbles(unsigned volume, unsigned pan)
{
    return static_cast<uint8_t>(EnvelopeIndex(volume & 15) | (EnvelopeIndex(pan & 15) << 4));
}

void CopyEnvelope(EnvelopePoint* points, const uint8_t* file)
{
    for (unsigned k = 0; k < ENVELOPE_POINTS; ++k) {
        points[k].tick = Le16(file + 4 * k);
        // Values beyond 64 would scale a voice past its full volume.
        points[k].value = file[4 * k + 2] < 64 ? file[4 * k + 2] : 64;
    }
}

// An envelope is switched on only when it has points to follow.
unsigned EnvelopeType(unsigned type, unsigned points)
{
    return points == 0 ? 0 : type & 15;
}

// h holds the instrument from its offset 4 on.
void SetInstrumentFields(InstrumentRecord* instrument, const uint8_t* h)
{
    std::memcpy(instrument->sampleMap + MAP_FIRST_NOTE, h + 29, 96);
    instrument->vibratoWaveform = h[231];
    instrument->vibratoSweep = h[232];
    instrument->vibratoDepth = h[233];
    instrument->vibratoRate = h[234];
    unsigned volumePoints = h[221], panPoints = h[222];
    instrument->envelopeFlags = static_cast<uint8_t>(EnvelopeType(h[229], volumePoints) |
                                                     (EnvelopeType(h[230], panPoints) << 4));
    instrument->envelopeLast =
        PackNibbles(volumePoints ? volumePoints - 1 : 0, panPoints ? panPoints - 1 : 0);
    instrument->envelopeSustain = PackNibbles(h[223], h[226]);
    instrument->envelopeLoopStart = PackNibbles(h[224], h[227]);
    instrument->envelopeLoopEnd = PackNibbles(h[225], h[228]);
    CopyEnvelope(instrument->volumeEnvelope, h + 125);
    CopyEnvelope(instrument->panEnvelope, h + 173);
    // The song model's quarter of the file value; the tracker profile fades from
    // its extras, by the half that brings the file's level of 32768 to 16384.
    instrument->fadeout = static_cast<uint16_t>(Le16(h + 235) / 4);
}

// The envelope whose points start at `points` and whose count, sustain point,
// loop start (the loop end follows it) and type are at those offsets of `h`.
void CopyExtraEnvelope(ExtraEnvelope* envelope, const uint8_t* points, const uint8_t* h,
                       unsigned count, unsigned sustain, unsigned loopStart, unsigned type)
{
    envelope->count = static_cast<uint8_t>(h[count] < FILE_ENVELOPE_POINTS ? h[count]
                                                                          : FILE_ENVELOPE_POINTS);
    for (unsigned k = 0; k < envelope->count; ++k) {
        envelope->points[k].tick = Le16(points + 4 * k);
        envelope->points[k].value = static_cast<uint8_t>(Le16(points + 4 * k + 2) < 64
                                                             ? Le16(points + 4 * k + 2)
                                                             : 64);
    }
    // The sustain is a single point: a sustain loop from it to itself.
    envelope->sustainStart = envelope->sustainEnd = h[sustain];
    envelope->loopStart = h[loopStart];
    envelope->loopEnd = h[loopStart + 1];
    envelope->flags = static_cast<uint8_t>(((h[type] & 1) ? XENV_ON : 0) |
                                           ((h[type] & 2) ? XENV_SUSTAIN : 0) |
                                           ((h[type] & 4) ? XENV_LOOP : 0));
}

// The tracker profile's view of the instrument: all twelve points, the fade
// counted against the file's level of 32768, the auto-vibrato on every sample.
int SetInstrumentExtras(unsigned slot, unsigned samples, const uint8_t* h)
{
    InstrumentExtras* extras = NewInstrumentExtras(slot, samples);
    if (!extras) return ERR_NO_MEMORY;
    CopyExtraEnvelope(&extras->volume, h + 125, h, 221, 223, 224, 229);
    CopyExtraEnvelope(&extras->pan, h + 173, h, 222, 226, 227, 230);
    extras->fadeout = Le16(h + 235) / 2u;
    extras->fadeRule = FADE_AT_KEY_OFF;
    for (unsigned k = 0; k < samples; ++k) {
        SampleExtras* sample = ExtrasSample(extras, k);
        sample->vibratoWaveform = h[231] & 3;  // sine, square, ramp down, ramp up
        sample->vibratoSweepKind = SWEEP_TICKS;
        sample->vibratoSweep = h[232];
        sample->vibratoDepth = h[233];
        sample->vibratoRate = h[234];
    }
    ClampExtras(extras);
    return ENGINE_OK;
}

// Fills a sample from its header; returns the bytes of data it has in the file.
uint32_t SetSampleFields(SampleRecord* sample, const uint8_t* h)
{
    std::memcpy(sample->name, h + 18, 22);
    uint32_t bytes = Le32(h);
    if (bytes == 0) return 0;
    uint8_t type = h[14];
    uint64_t loopEnd = uint64_t{Le32(h + 4)} + Le32(h + 8);
    sample->length = bytes;
    sample->loopStart = Le32(h + 4);
    sample->loopEnd = static_cast<uint32_t>(loopEnd < bytes ? loopEnd : bytes);
    sample->defaultVolume = h[12];
    const int relativeNote = static_cast<int8_t>(h[16]), finetune = static_cast<int8_t>(h[13]);
    sample->c5Speed = SongPlays(PLAY_XM_EXACT_TUNING) ? XmExactC5Speed(relativeNote, finetune)
                                                      : XmC5Speed(relativeNote, finetune);
    sample->flags = static_cast<uint8_t>((type & 3) << 3) | SAMPLE_DELTA | SAMPLE_PANNED |
                    SAMPLE_MODULE;
    if (sample->flags & SAMPLE_PINGPONG) sample->flags |= SAMPLE_LOOP;
    if (type & 0x10) {
        sample->flags |= SAMPLE_16BIT;
        sample->length /= 2;
        sample->loopStart /= 2;
        sample->loopEnd /= 2;
    }
    sample->defaultPan = static_cast<uint8_t>(h[15] / 4);
    return bytes;
}

int LoadInstrument(XmSong* song, Work* work, unsigned slot)
{
    uint8_t* h = work->instrument;
    uint8_t sizeField[4];
    ReadAt(song->stream, song->base, song->position, sizeField, 4);
    uint32_t size = Le32(sizeField);
    // A short header leaves the fields it does not hold zero.
    std::memset(h, 0, INSTRUMENT_SIZE);
    ReadBlock(h, size > 4 ? (size - 4 < INSTRUMENT_SIZE ? size - 4 : INSTRUMENT_SIZE) : 0,
              song->stream);
    unsigned samples = Le16(h + 23);
    if (samples > MAX_SAMPLES) return ERR_NO_FORMAT;
    InstrumentRecord* instrument = NewInstrument(slot, samples);
    if (!instrument) return ERR_NO_MEMORY;
    std::memcpy(instrument->name, h, 22);
    song->position += size;
    if (samples == 0) return ENGINE_OK;

    SetInstrumentFields(instrument, h);
    if (SongPlays(PLAY_INSTRUMENT_EXTRAS)) {
        int result = SetInstrumentExtras(slot, samples, h);
        if (result != ENGINE_OK) return result;
    }
    uint32_t headerSize = Le32(h + 25);
    uint32_t dataBytes[MAX_SAMPLES];
    for (unsigned k = 0; k < samples; ++k) {
        uint32_t take = headerSize < SAMPLE_HEADER_SIZE ? headerSize : SAMPLE_HEADER_SIZE;
        ReadAt(song->stream, song->base, song->position, work->sample, take);
        std::memset(work->sample + take, 0, SAMPLE_HEADER_SIZE - take);
        song->position += headerSize;
        dataBytes[k] = SetSampleFields(InstrumentSample(instrument, k), work->sample);
    }
    // The data of all samples follows their headers, in the same order.
    for (unsigned k = 0; k < samples; ++k) {
        SampleRecord* sample = InstrumentSample(instrument, k);
        uint64_t data = song->position;
        song->position += dataBytes[k];
        if (sample->length == 0) continue;
        if (!SeekFromBase(song->stream, song->base, data)) {
            sample->length = 0;
            continue;
        }
        int result = ReadSampleData(sample, song->stream);
        if (result != ENGINE_OK) return result;
    }
    return ENGINE_OK;
}

// Patterns are decoded in the order the song first plays them, so that the
// slide memories carry from one pattern into the next as they are heard; those
// the order list does not name follow in file order.
int LoadPatterns(XmSong* song, Work* work)
{
    uint64_t starts[MAX_PATTERNS];
    for (unsigned p = 0; p < song->patterns; ++p) {
        starts[p] = song->position;
        song->position = ReadPatternHeader(song, work, song->position);
    }
    bool loaded[MAX_PATTERNS] = {};
    auto loadOnce = [&](unsigned p) -> int {
        if (p >= song->patterns || loaded[p]) return ENGINE_OK;
        loaded[p] = true;
        return LoadPattern(song, work, p, starts[p]);
    };
    for (unsigned j = 0; j <= engine.song.lastOrder; ++j) {
        int result = loadOnce(engine.song.orderList[j]);
        if (result != ENGINE_OK) return result;
    }
    for (unsigned p = 0; p < song->patterns; ++p) {
        int result = loadOnce(p);
        if (result != ENGINE_OK) return result;
    }
    return ENGINE_OK;
}

int LoadBody(XmSong* song, Work* work)
{
    if (Le16(work->intro + 58) != 0x0104) return ERR_NO_FORMAT;
    const uint8_t* h = work->header;
    ReadBlock(work->header, HEADER_SIZE, song->stream);
    song->channels = Le16(h + 8);
    song->patterns = Le16(h + 10);
    song->instruments = Le16(h + 12);
    if (song->channels > MAX_CHANNELS || song->patterns > MAX_PATTERNS ||
        song->instruments > MAX_INSTRUMENTS)
        return ERR_NO_FORMAT;

    SetSongName(work->intro + 17, 20);
    unsigned length = Le16(h + 4);
    // The order table holds 256 entries; a song of no orders plays the first.
    if (length > 256) length = 256;
    engine.song.lastOrder = static_cast<uint8_t>(length == 0 ? 0 : length - 1);
    engine.song.songFlags = static_cast<uint8_t>((h[14] ^ 1) | SONG_ROW_PATTERNS);
    engine.song.initialSpeed = h[16];
    engine.song.initialTempo = h[18];
    std::memcpy(engine.song.orderList, h + 20, 256);

    song->position = INTRO_SIZE + uint64_t{Le32(h)};
    int result = LoadPatterns(song, work);
    for (unsigned i = 0; result == ENGINE_OK && i < song->instruments; ++i)
        result = LoadInstrument(song, work, i);
    if (result != ENGINE_OK) return result;
    StoreRelease(engine.song.channelCount, static_cast<uint8_t>(HighestChannel() + 1));
    engine.song.minPeriod = 453;
    engine.song.maxPeriod = 65280;
    return ENGINE_OK;
}

// Relative notes beyond what the speed table holds.
int ClampedRelativeNote(int n)
{
    return n < -95 ? -95 : (n > 94 ? 94 : n);
}

}  // namespace

uint32_t XmC5Speed(int relativeNote, int finetune)
{
    // T(n) = 8363 * 2^(n/12), whole hertz, for n = -96..95.
    auto speed = [](int n) {
        return static_cast<uint32_t>(std::floor(8363.0 * std::exp2(n / 12.0)));
    };
    int r = ClampedRelativeNote(relativeNote);
    uint32_t below = speed(r - 1), above = speed(r + 1);
    return below + static_cast<uint32_t>((finetune + 128) * (above - below) / 256);
}

uint32_t XmExactC5Speed(int relativeNote, int finetune)
{
    const double sixtyFourths = 64.0 * ClampedRelativeNote(relativeNote) + finetune / 2;
    return static_cast<uint32_t>(std::lround(8363.0 * std::exp2(sixtyFourths / 768.0)));
}

int LoadXm(void* stream)
{
    auto* work = static_cast<Work*>(engine.hooks.allocate(sizeof(Work)));
    if (!work) return ERR_NO_MEMORY;
    XmSong song = {};
    song.stream = stream;
    song.base = TellStream(stream);
    ReadBlock(work->intro, INTRO_SIZE, stream);
    int result = LoadBody(&song, work);
    engine.hooks.release(work);
    return result;
}

}  // namespace tessel
