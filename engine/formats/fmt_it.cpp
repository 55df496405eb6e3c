// IT modules: instrument mode (keyboards, envelopes, each instrument with its own
// copies of the samples it plays) or sample mode (one instrument per sample), and
// packed patterns with per-channel masks and memories.
#include <cmath>
#include <cstring>

#include "formats/fmt_it_samples.h"
#include "core/atomics.h"
#include "formats/extras.h"
#include "formats/playback.h"
#include "formats/fmt_s3m_common.h"
#include "sequencer/rows.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 192;
constexpr uint32_t INSTRUMENT_SIZE = 550;
constexpr uint32_t PATTERN_HEADER_SIZE = 8;
constexpr uint32_t PACKED_SIZE = 57344;
constexpr unsigned MAX_ORDERS = 255;
constexpr unsigned MAX_INSTRUMENTS = 128;
constexpr unsigned MAX_SAMPLES = 256;
constexpr unsigned MAX_PATTERNS = 256;
constexpr unsigned MAX_ROWS = 256;
constexpr unsigned KEYBOARD_NOTES = 120;
constexpr unsigned ENVELOPE_POINTS = 10;
constexpr uint16_t FLAG_INSTRUMENTS = 0x04;
constexpr uint16_t FLAG_LINEAR = 0x08;
constexpr uint16_t FLAG_OLD_EFFECTS = 0x10;
constexpr uint16_t FLAG_OWN_PORTAMENTO_MEMORY = 0x20;
constexpr uint8_t ORDER_SKIP = 254;  // the order list's "pass over this position"

struct Work {
    uint8_t header[HEADER_SIZE];
    uint8_t instrument[INSTRUMENT_SIZE];
    uint8_t sample[IT_SAMPLE_HEADER_SIZE];
    uint8_t patternHeader[PATTERN_HEADER_SIZE];
    uint8_t offsets[4 * (MAX_INSTRUMENTS + MAX_SAMPLES + MAX_PATTERNS)];
    uint8_t packed[PACKED_SIZE];
};

struct ChannelMemory {
    uint8_t mask;
    uint8_t note;
    uint8_t instrument;
    uint8_t volume;
    uint8_t command;
    uint8_t param;  // repeated by mask bit 7, and the zero-parameter memory of the original rules
    uint8_t tempoSlide;  // the last T0x or T1x, where T00 takes it
    uint8_t panSlide;    // the last P, where P00 takes it
    uint8_t columnSlide;  // the volume column's a-d, one memory of their own
    uint8_t pitchSlide;   // E and F, and the volume column's e and f
    uint8_t volumeSlide;  // D, K and L, where each command keeps its own memory
};

struct ItSong {
    void* stream;
    uint32_t base;
    unsigned instruments;
    unsigned samples;
    unsigned patterns;
    const uint8_t* instrumentOffsets;
    const uint8_t* sampleOffsets;
    const uint8_t* patternOffsets;
    ChannelMemory memory[64];
    bool rowless[MAX_PATTERNS];
    bool portamentoOwnMemory;  // G keeps its speed apart from E and F
};

bool UsesParamMemory(unsigned command)
{
    if (SongPlays(PLAY_IT_COMMAND_MEMORIES)) return false;  // the memories of their own below
    return command == CMD_A || command == CMD_D || command == CMD_E || command == CMD_F ||
           command == CMD_K || command == CMD_L;
}

// Whether the command's parameter is the memory of E and F, which the volume
// column's e and f read too.
bool SharesPitchMemory(const ItSong* song, unsigned command)
{
    if (command == CMD_E || command == CMD_F) return true;
    return command == CMD_G && !song->portamentoOwnMemory && SongPlays(PLAY_IT_COMMAND_MEMORIES);
}

// T and P keep memories of their own, where the song plays them, and so do D, K
// and L together. The pitch memory is only read here: the volume column reads it
// before the command stores to it.
void RecallOwnMemory(const ItSong* song, ChannelMemory* m, unsigned command, unsigned* param)
{
    uint8_t* memory = nullptr;
    if (command == CMD_T && *param < 0x20 && SongPlays(PLAY_TEMPO_SLIDE_MEMORY)) memory = &m->tempoSlide;
    if (command == CMD_P && SongPlays(PLAY_IT_PANNING)) memory = &m->panSlide;
    if (SongPlays(PLAY_IT_COMMAND_MEMORIES)) {
        if (command == CMD_D || command == CMD_K || command == CMD_L) memory = &m->volumeSlide;
        if (SharesPitchMemory(song, command) && *param == 0) *param = m->pitchSlide;
    }
    if (memory == nullptr) return;
    if (*param == 0) *param = *memory;
    *memory = static_cast<uint8_t>(*param);
}

// Reads the header of IT sample `number` (1-based) into the work buffer; false when
// the file has no such sample.
bool ReadSampleHeader(ItSong* song, Work* work, unsigned number)
{
    if (number == 0 || number > song->samples) return false;
    ReadAt(song->stream, song->base, Le32(song->sampleOffsets + 4 * (number - 1)), work->sample,
           IT_SAMPLE_HEADER_SIZE);
    return true;
}

uint8_t EnvelopeFlags(uint8_t fileFlags, unsigned points)
{
    if (points == 0 || !(fileFlags & 1)) return 0;
    return static_cast<uint8_t>(1 | ((fileFlags & 4) ? 2 : 0) | ((fileFlags & 2) ? 4 : 0));
}

uint8_t PackNibbles(unsigned volume, unsigned pan)
{
    return static_cast<uint8_t>(EnvelopeIndex(volume & 15) | (EnvelopeIndex(pan & 15) << 4));
}

// Points are a value byte and a 16-bit tick; `offset` shifts pan values -32..32
// to 0..64. Values beyond 0..64 would scale a voice past its range.
void CopyEnvelope(EnvelopePoint* points, const uint8_t* file, int offset)
{
    for (unsigned k = 0; k < ENVELOPE_POINTS; ++k) {
        int value = (offset ? static_cast<int8_t>(file[3 * k]) : file[3 * k]) + offset;
        points[k].value = static_cast<uint8_t>(value < 0 ? 0 : (value > 64 ? 64 : value));
        points[k].tick = Le16(file + 3 * k + 1);
    }
}

// The song model fades a released note from its key-off on; the tracker
// profile's extras wait, as the format does, for the volume envelope to end.
uint16_t Fadeout(const uint8_t* h)
{
    uint32_t fadeout = uint32_t{Le16(h + 20)} * 16;
    return static_cast<uint16_t>(fadeout < 0xFFFF ? fadeout : 0xFFFF);
}

void SetEnvelopes(InstrumentRecord* instrument, const uint8_t* h)
{
    const uint8_t* volume = h + 304;
    const uint8_t* pan = h + 386;
    instrument->envelopeFlags = static_cast<uint8_t>(EnvelopeFlags(volume[0], volume[1]) |
                                                     (EnvelopeFlags(pan[0], pan[1]) << 4));
    instrument->envelopeLast =
        PackNibbles(volume[1] ? volume[1] - 1 : 0, pan[1] ? pan[1] - 1 : 0);
    instrument->envelopeSustain = PackNibbles(volume[4], pan[5]);
    instrument->envelopeLoopStart = PackNibbles(volume[2], pan[2]);
    instrument->envelopeLoopEnd = PackNibbles(volume[3], pan[3]);
    CopyEnvelope(instrument->volumeEnvelope, volume + 6, 0);
    CopyEnvelope(instrument->panEnvelope, pan + 6, 32);
}

// An envelope of the file at `file` (flags, count, loop, sustain loop, 25
// points of value and tick); `offset` brings signed values to 0..64.
void CopyExtraEnvelope(ExtraEnvelope* envelope, const uint8_t* file, int offset)
{
    envelope->flags = static_cast<uint8_t>(((file[0] & 1) ? XENV_ON : 0) |
                                           ((file[0] & 2) ? XENV_LOOP : 0) |
                                           ((file[0] & 4) ? XENV_SUSTAIN : 0) |
                                           ((file[0] & 8) ? XENV_CARRY : 0));
    envelope->count = file[1];
    envelope->loopStart = file[2];
    envelope->loopEnd = file[3];
    envelope->sustainStart = file[4];
    envelope->sustainEnd = file[5];
    for (unsigned k = 0; k < EXTRA_ENVELOPE_POINTS; ++k) {
        const uint8_t* point = file + 6 + 3 * k;
        int value = (offset ? static_cast<int8_t>(point[0]) : point[0]) + offset;
        envelope->points[k].value = static_cast<uint8_t>(value < 0 ? 0 : (value > 64 ? 64 : value));
        envelope->points[k].tick = Le16(point + 1);
    }
}

// IT numbers its auto-vibrato waves sine, ramp down, square, random.
constexpr uint8_t vibratoWaves[4] = {WAVE_SINE, WAVE_RAMP_DOWN, WAVE_SQUARE, WAVE_RANDOM};

// A sample's global volume, sustain loop and auto-vibrato from its header;
// the sustain loop ends within the values the sample holds.
void SetSampleExtras(SampleExtras* extras, const uint8_t* h, const SampleRecord* sample)
{
    extras->globalVolume = h[17];
    if (h[18] & 0x20) extras->sustainFlags = SUSTAIN_LOOP | ((h[18] & 0x80) ? SUSTAIN_PINGPONG : 0);
    extras->sustainStart = Le32(h + 64);
    uint32_t end = Le32(h + 68);
    extras->sustainEnd = end < sample->length ? end : sample->length;
    extras->vibratoRate = h[76];
    extras->vibratoDepth = h[77];
    extras->vibratoSweep = h[78];
    extras->vibratoWaveform = vibratoWaves[h[79] & 3];
    extras->vibratoSweepKind = SWEEP_RATE;
}

// The tracker profile's view of an instrument: all 25 points, the pitch
// envelope (not a filter one), carry, the global volume, a fade that waits
// for a volume envelope without loop to end, the new-note actions, and the
// pan and the random variations of each note.
InstrumentExtras* NewExtras(unsigned slot, unsigned count, const uint8_t* h)
{
    InstrumentExtras* extras = NewInstrumentExtras(slot, count);
    if (!extras || !h) return extras;
    CopyExtraEnvelope(&extras->volume, h + 304, 0);
    CopyExtraEnvelope(&extras->pan, h + 386, 32);
    CopyExtraEnvelope(&extras->pitch, h + 468, 32);
    // A filter envelope plays as one only where the song plays filters.
    if (h[468] & 0x80)
        extras->pitch.flags = SongPlays(PLAY_RESONANT_FILTERS) ? extras->pitch.flags | XENV_FILTER : 0;
    extras->globalVolume = h[24];
    extras->fadeout = uint32_t{Le16(h + 20)} * 16;
    extras->fadeRule = FADE_AFTER_ENVELOPE;
    extras->notes.newNoteAction = h[17];
    extras->notes.duplicateCheck = h[18];
    extras->notes.duplicateAction = h[19];
    extras->notes.pan = (h[25] & 0x80) ? 0 : static_cast<uint8_t>(NOTE_PAN_ON | h[25]);
    extras->notes.pitchPanSeparation = static_cast<int8_t>(h[22]);
    extras->notes.pitchPanCentre = h[23];
    extras->notes.randomVolume = h[26];
    extras->notes.randomPan = h[27];
    return extras;
}

// The keyboard may play a sample at another note than the key (an instrument an
// octave up, say). The song model maps keys to samples only, so the shift goes
// into the instrument's own copy of the sample as a C5 speed; where one sample
// serves keys with different shifts, the shift most keys use wins.
int KeyboardShift(const uint8_t* keyboard, uint8_t fileSample)
{
    unsigned votes[2 * KEYBOARD_NOTES] = {};
    int best = 0;
    unsigned bestVotes = 0;
    for (unsigned note = 0; note < KEYBOARD_NOTES; ++note) {
        if (keyboard[2 * note + 1] != fileSample) continue;
        unsigned target = keyboard[2 * note];
        if (target >= KEYBOARD_NOTES) continue;  // not a note: plays the key itself
        int shift = static_cast<int>(target) - static_cast<int>(note);
        unsigned count = ++votes[shift + KEYBOARD_NOTES];
        if (count > bestVotes) {
            bestVotes = count;
            best = shift;
        }
    }
    return best;
}

uint32_t ShiftedSpeed(uint32_t c5Speed, int shift)
{
    if (shift == 0) return c5Speed;
    double speed = std::round(c5Speed * std::exp2(shift / 12.0));
    if (speed < 1) return 1;
    return speed > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(speed);
}

int LoadInstrument(ItSong* song, Work* work, unsigned slot)
{
    const uint8_t* h = work->instrument;
    ReadAt(song->stream, song->base, Le32(song->instrumentOffsets + 4 * slot), work->instrument,
           INSTRUMENT_SIZE);
    bool valid = std::memcmp(h, "IMPI", 4) == 0;

    // Local sample numbers in order of first use on the keyboard.
    uint8_t localOf[256] = {};
    uint8_t fileSample[KEYBOARD_NOTES];
    uint8_t map[KEYBOARD_NOTES] = {};
    unsigned count = 0;
    for (unsigned note = 0; valid && note < KEYBOARD_NOTES; ++note) {
        uint8_t s = h[64 + 2 * note + 1];
        if (s == 0) continue;
        if (localOf[s] == 0) {
            fileSample[count] = s;
            localOf[s] = static_cast<uint8_t>(++count);
        }
        map[note] = static_cast<uint8_t>(localOf[s] - 1);
    }

    InstrumentRecord* instrument = NewInstrument(slot, count);
    if (!instrument) return ERR_NO_MEMORY;
    std::memcpy(instrument->name, h + 32, 26);
    if (!valid) return ENGINE_OK;
    std::memcpy(instrument->sampleMap, map, KEYBOARD_NOTES);
    instrument->fadeout = Fadeout(h);
    SetEnvelopes(instrument, h);
    // Bit 7 of each says whether the instrument sets it when a note starts.
    if (SongPlays(PLAY_RESONANT_FILTERS)) {
        engine.trackerSong.filterCutoff[slot] = h[58];
        engine.trackerSong.filterResonance[slot] = h[59];
    }
    InstrumentExtras* extras = nullptr;
    if (SongPlays(PLAY_INSTRUMENT_EXTRAS) && !(extras = NewExtras(slot, count, h)))
        return ERR_NO_MEMORY;

    // Every instrument gets its own copy of each sample it plays.
    for (unsigned k = 0; k < count; ++k) {
        if (!ReadSampleHeader(song, work, fileSample[k])) continue;
        SampleRecord* sample = InstrumentSample(instrument, k);
        std::memcpy(sample->name, work->sample + 20, 22);
        int result = LoadItSample(sample, work->sample, song->stream, song->base);
        if (result != ENGINE_OK) return result;
        if (SongPlays(PLAY_KEYBOARD_NOTES))
            sample->c5Speed = ShiftedSpeed(sample->c5Speed, KeyboardShift(h + 64, fileSample[k]));
        if (!extras) continue;
        SetSampleExtras(ExtrasSample(extras, k), work->sample, sample);
        result = AddSustainCopy(sample, ExtrasSample(extras, k));
        if (result != ENGINE_OK) return result;
    }
    if (extras) ClampExtras(extras);
    return ENGINE_OK;
}

int LoadSampleInstrument(ItSong* song, Work* work, unsigned number)
{
    ReadSampleHeader(song, work, number);
    const uint8_t* h = work->sample;
    bool valid = std::memcmp(h, "IMPS", 4) == 0;
    InstrumentRecord* instrument = NewInstrument(number - 1, valid ? 1 : 0);
    if (!instrument) return ERR_NO_MEMORY;
    std::memcpy(instrument->name, h + 20, 26);
    if (!valid) return ENGINE_OK;
    SampleRecord* sample = InstrumentSample(instrument, 0);
    std::memcpy(sample->name, h + 20, 26);
    int result = LoadItSample(sample, h, song->stream, song->base);
    if (result != ENGINE_OK || !SongPlays(PLAY_INSTRUMENT_EXTRAS)) return result;
    InstrumentExtras* extras = NewExtras(number - 1, 1, nullptr);
    if (!extras) return ERR_NO_MEMORY;
    SetSampleExtras(ExtrasSample(extras, 0), h, sample);
    ClampExtras(extras);
    return AddSustainCopy(sample, ExtrasSample(extras, 0));
}

// The filter macros where the song plays filters: Zxx, and SFx choosing the
// macro Z00..Z7F runs. Anything else maps as the other commands do (no effect here).
MappedEffect FilterCommand(unsigned command, unsigned param)
{
    if (!SongPlays(PLAY_RESONANT_FILTERS)) return {0, 0};
    if (command == CMD_Z) return {FilterMacro, static_cast<uint8_t>(param)};
    if (command == CMD_S && (param >> 4) == 0xF) return {FilterMacroSelect, static_cast<uint8_t>(param & 15)};
    return {0, 0};
}

// Note bytes of the pattern encoding; a cut is reported through *cut.
unsigned ConvertNote(unsigned n, bool* cut)
{
    *cut = n == 254;
    if (n < 120) return n + 1;
    if (n == 255) return NOTE_KEY_OFF;
    return 0;  // a cut, or a value the song model cannot play
}

// The tracker profile's volume column: a volume or pan is the cell's volume byte,
// the other commands its second command. Returns the volume byte, or -1 for
// none (values beyond the commands are dropped).
int EmitVolumeColumn(PatternWriter* writer, unsigned channel, ChannelMemory* m, unsigned v)
{
    static const uint8_t portamentoSpeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};
    if (v <= 64 || (v >= VOLUME_COLUMN_PAN && v <= VOLUME_COLUMN_PAN + 64u)) return static_cast<int>(v);
    MappedEffect second = {0, 0};
    if (v >= 65 && v <= 104) {
        // a, b fine volume up and down, c, d slides up and down; 0 the last one.
        unsigned x = (v - 65) % 10;
        x = x ? (m->columnSlide = static_cast<uint8_t>(x)) : m->columnSlide;
        if (x == 0) return -1;
        static const MappedEffect kinds[4] = {{Extended, 0xA0}, {Extended, 0xB0}, {VolumeSlide, 0}, {VolumeSlide, 0}};
        second = kinds[(v - 65) / 10];
        second.param = static_cast<uint8_t>(second.param + (v >= 85 && v <= 94 ? x << 4 : x));
    } else if (v >= 105 && v <= 124) {
        // e, f: pitch slides down and up by four times the value.
        unsigned x = (v - 105) % 10 * 4;
        x = x ? (m->pitchSlide = static_cast<uint8_t>(x)) : m->pitchSlide;
        if (x == 0) return -1;
        second = MapS3mCommand(v < 115 ? CMD_E : CMD_F, x, true);
    } else if (v >= 193 && v <= 202) {
        second = {TonePortamento, portamentoSpeeds[v - 193]};  // 0: the speed of G
    } else if (v >= 203 && v <= 212) {
        second = {Vibrato, static_cast<uint8_t>(v - 203)};  // the depth; 0: the vibrato as it is
    }
    EmitSecondCommand(writer, channel, second.effect, second.param);
    return -1;
}

void DecodeEntry(ItSong* song, ByteCursor* cursor, uint8_t channelByte, PatternWriter* writer)
{
    unsigned channel = (channelByte - 1u) & 63;
    ChannelMemory* m = &song->memory[channel];
    if (channelByte & 0x80) m->mask = NextByte(cursor);
    uint8_t mask = m->mask;
    unsigned note = 0, instrument = 0, command = 0, param = 0;
    int volume = -1;
    bool cut = false;
    if (mask & 1) note = m->note = static_cast<uint8_t>(ConvertNote(NextByte(cursor), &cut));
    if (mask & 2) instrument = m->instrument = NextByte(cursor);
    if (mask & 4) {
        m->volume = NextByte(cursor);
        if (m->volume <= 64) volume = m->volume;
    }
    if (mask & 8) {
        command = m->command = NextByte(cursor);
        param = NextByte(cursor);
        if (!UsesParamMemory(command)) m->param = static_cast<uint8_t>(param);
    }
    if (mask & 16) note = m->note;
    if (mask & 32) instrument = m->instrument;
    if ((mask & 64) && m->volume <= 64) volume = m->volume;
    if (mask & 128) {
        command = m->command;
        param = m->param;
    }
    if (cut) volume = 0;
    if (UsesParamMemory(command)) {
        if (param == 0) param = m->param;
        m->param = static_cast<uint8_t>(param);
    }
    RecallOwnMemory(song, m, command, &param);
    // The column acts before the command: its memory is the command's of rows before.
    if (SongPlays(PLAY_VOLUME_COLUMN_COMMANDS) && (mask & (4 | 64)))
        volume = cut ? 0 : EmitVolumeColumn(writer, channel, m, m->volume);
    if (SharesPitchMemory(song, command)) m->pitchSlide = static_cast<uint8_t>(param);
    MappedEffect effect = FilterCommand(command, param);
    if (effect.effect == 0 && effect.param == 0) effect = MapS3mCommand(command, param, true);
    EmitCell(writer, channel, effect.effect, effect.param, InstrumentByte(instrument), note,
             volume);
}

int LoadPattern(ItSong* song, Work* work, unsigned number)
{
    uint32_t offset = Le32(song->patternOffsets + 4 * number);
    if (offset == 0) return ENGINE_OK;  // plays as 64 empty rows
    ReadAt(song->stream, song->base, offset, work->patternHeader, PATTERN_HEADER_SIZE);
    uint32_t length = Le16(work->patternHeader);
    unsigned rows = Le16(work->patternHeader + 2);
    if (rows == 0) {
        song->rowless[number] = true;
        return ENGINE_OK;
    }
    // Rows past the 256 a pattern block holds are cut; the first ones play.
    if (rows > MAX_ROWS) rows = MAX_ROWS;
    if (length > PACKED_SIZE) length = PACKED_SIZE;
    ByteCursor cursor = {work->packed, ReadBlock(work->packed, length, song->stream), 0};

    PatternWriter writer;
    int result = BeginPattern(&writer, rows);
    if (result != ENGINE_OK) return result;
    for (unsigned row = 0; row < rows; ++row) {
        for (uint8_t b = NextByte(&cursor); b != 0; b = NextByte(&cursor))
            DecodeEntry(song, &cursor, b, &writer);
        EndRow(&writer);
    }
    FinishPattern(&writer, number);
    return ENGINE_OK;
}

int LoadBody(ItSong* song, Work* work)
{
    const uint8_t* h = work->header;
    unsigned orders = Le16(h + 32);
    song->instruments = Le16(h + 34);
    song->samples = Le16(h + 36);
    song->patterns = Le16(h + 38);
    if (song->instruments > MAX_INSTRUMENTS || song->samples > MAX_SAMPLES ||
        song->patterns > MAX_PATTERNS)
        return ERR_NO_FORMAT;
    uint16_t flags = Le16(h + 44);

    SetSongName(h + 4, 26);
    SetGlobalVolume(h[48], 128);
    // A mixing volume of 0 would keep the song silent: it plays at the default.
    SetMixLevel(h[49] == 0 ? 48 : h[49]);
    if (SongPlays(PLAY_IT_VIBRATO | PLAY_IT_SAMPLE_OFFSET))
        engine.trackerSong.itOldEffects = (flags & FLAG_OLD_EFFECTS) ? 1 : 0;
    song->portamentoOwnMemory = (flags & FLAG_OWN_PORTAMENTO_MEMORY) != 0;
    engine.song.initialSpeed = h[50];
    engine.song.initialTempo = h[51];
    for (unsigned c = 0; c < 32; ++c)
        engine.song.channelPan[c] = h[64 + c] <= 64 ? h[64 + c] : CHANNEL_PAN_OFF;
    if (SongPlays(PLAY_SONG_VOLUMES))
        for (unsigned c = 0; c < 64; ++c) engine.trackerSong.channelVolume[c] = h[128 + c] <= 64 ? h[128 + c] : 64;

    unsigned read = orders < MAX_ORDERS ? orders : MAX_ORDERS;
    std::memset(engine.song.orderList, 255, sizeof engine.song.orderList);
    ReadBlock(engine.song.orderList, read, song->stream);
    unsigned tables = song->instruments + song->samples + song->patterns;
    ReadAt(song->stream, song->base, HEADER_SIZE + orders, work->offsets, 4 * tables);
    song->instrumentOffsets = work->offsets;
    song->sampleOffsets = song->instrumentOffsets + 4 * song->instruments;
    song->patternOffsets = song->sampleOffsets + 4 * song->samples;
    unsigned played = 0;
    while (played < read && engine.song.orderList[played] != 255) ++played;
    engine.song.lastOrder = static_cast<uint8_t>(played - 1);

    if (flags & FLAG_INSTRUMENTS) {
        for (unsigned i = 0; i < song->instruments; ++i) {
            int result = LoadInstrument(song, work, i);
            if (result != ENGINE_OK) return result;
        }
    } else {
        // Samples beyond the instrument slots cannot be named by a pattern.
        unsigned count = song->samples < MAX_INSTRUMENTS ? song->samples : MAX_INSTRUMENTS;
        for (unsigned k = 1; k <= count; ++k) {
            int result = LoadSampleInstrument(song, work, k);
            if (result != ENGINE_OK) return result;
        }
    }

    bool loaded[MAX_PATTERNS] = {};
    for (unsigned j = 0; j <= engine.song.lastOrder; ++j) {
        unsigned p = engine.song.orderList[j];
        if (p >= 254 || p >= song->patterns || loaded[p]) continue;
        loaded[p] = true;
        int result = LoadPattern(song, work, p);
        if (result != ENGINE_OK) return result;
    }
    // A pattern of no rows plays nothing: its positions are passed over.
    for (unsigned j = 0; j <= engine.song.lastOrder; ++j) {
        unsigned p = engine.song.orderList[j];
        if (p < MAX_PATTERNS && song->rowless[p]) engine.song.orderList[j] = ORDER_SKIP;
    }

    engine.song.minPeriod = 453;
    engine.song.maxPeriod = 65280;
    engine.song.songFlags = SONG_ROW_PATTERNS | ((flags & FLAG_LINEAR) ? 0 : SONG_AMIGA_PERIODS);
    StoreRelease(engine.song.channelCount, static_cast<uint8_t>(HighestChannel() + 1));
    return ENGINE_OK;
}

int ReadIt(void* stream, uint8_t* block)
{
    auto* work = reinterpret_cast<Work*>(block);
    ItSong song = {};
    song.stream = stream;
    song.base = TellStream(stream);
    ReadBlock(work->header, HEADER_SIZE, stream);
    return LoadBody(&song, work);
}

}  // namespace

int LoadIt(void* stream)
{
    return LoadWithWork(stream, sizeof(Work), ReadIt);
}

}  // namespace tessel
