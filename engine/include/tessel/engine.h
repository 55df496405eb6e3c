// The Tessel Music System engine: the one public header.
//
// All engine state lives in one process-wide object, `engine` (EngineState).
// Calls return small integer result codes; they never throw and never show
// messages. Records that files store verbatim (instrument and sample records)
// keep their exact little-endian byte layouts; everything else is laid out as
// the compiler likes.
//
// Two threads share the state without locks: the application's thread makes the
// calls, the output timer's thread renders. Fields that both touch are plain
// integers accessed through the helpers in engine/core/atomics.h (std::atomic_ref),
// so the records stay trivially copyable and can be zeroed as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform's device objects, seen by the engine only through pointers.
namespace tessel::platform {
struct DirectSoundBackend;
struct DsObject;
struct DsBuffer;
struct WaveOutDevice;
struct PeriodicTimer;
}  // namespace tessel::platform

namespace tessel {

// ---------------------------------------------------------------- result codes

enum ResultCode : int {
    ENGINE_OK = 0,
    ERR_REFUSED = 1,
    ERR_MUSIC_PLAYING = 2,
    ERR_NO_SONG = 3,
    ERR_BUSY = 5,
    ERR_TOO_MANY_VOICES = 7,
    ERR_NO_MEMORY = 9,
    ERR_NO_PATTERN_MEMORY = 10,
    ERR_NO_SAMPLE_MEMORY = 11,
    ERR_DEVICE = 12,
    ERR_NO_DRIVER = 14,
    ERR_NO_FORMAT = 15,
    ERR_BAD_ARGUMENT = 16,
};

// A result code in words, for messages ("not a module in a format this player
// reads"). callback: works.
const char* ResultText(int code);

// ---------------------------------------------------------------- flag constants

// mixOptions
constexpr uint8_t MIX_STEREO = 0x01;
constexpr uint8_t MIX_16BIT = 0x02;
constexpr uint8_t MIX_INTERPOLATE = 0x04;
constexpr uint8_t MIX_UNSIGNED8 = 0x80;

// mixerMode (MIX_STEREO, MIX_INTERPOLATE and MIX_UNSIGNED8 keep their bits)
constexpr uint8_t MODE_WIDE_ACCUM = 0x02;
constexpr uint8_t MODE_MMX = 0x40;

// I/O mode bits of the load and save calls
constexpr uint32_t IO_FILE = 0x01;
constexpr uint32_t IO_MEMORY = 0x02;
constexpr uint32_t SAMPLE_STREAM_BUFFER = 0x08;

// songFlags
constexpr uint8_t SONG_AMIGA_PERIODS = 0x01;
constexpr uint8_t SONG_ROW_PATTERNS = 0x02;

// Sample flags (SampleRecord::flags, VoiceRecord::sampleFlags)
constexpr uint8_t SAMPLE_DELTA = 0x01;
constexpr uint8_t SAMPLE_UNSIGNED = 0x02;
constexpr uint8_t SAMPLE_16BIT = 0x04;
constexpr uint8_t SAMPLE_LOOP = 0x08;
constexpr uint8_t SAMPLE_PINGPONG = 0x10;
constexpr uint8_t SAMPLE_PANNED = 0x20;
constexpr uint8_t SAMPLE_STEREO = 0x40;
constexpr uint8_t SAMPLE_MODULE = 0x80;  // set by most module loaders; nothing tests it

// Load flags (SampleRecord::loadFlags)
constexpr uint8_t LOAD_STREAM_BUFFER = 0x01;
constexpr uint8_t LOAD_CONVERTED = 0x80;

// Notes, instruments and owners
constexpr uint8_t KEY_OFF = 0x7F;           // voice note: none or keyed off
constexpr uint8_t NOTE_KEY_OFF = 128;       // pattern note byte: key off
constexpr uint8_t NO_INSTRUMENT = 0x80;     // voice instrument: none
constexpr uint8_t PAN_SURROUND = 0x80;
constexpr uint8_t CHANNEL_PAN_OFF = 160;    // channelPan: surround or disabled in the source
constexpr uint32_t OWNER_MUSIC = 0;
constexpr uint32_t OWNER_PROTECTED = 0xFFFFFFFEu;
constexpr uint32_t OWNER_STREAMED = 0xFFFFFFFFu;
constexpr uint32_t RATE_DEFAULT = 0xFFFFFFFFu;  // "the sample's C5 speed"
constexpr uint8_t VALUE_DEFAULT = 255;          // volume or pan: "the sample's own"

// Output driver kinds
constexpr uint32_t DRIVER_ANY = 0;
constexpr uint32_t DRIVER_DIRECTSOUND = 12;
constexpr uint32_t DRIVER_WAVEOUT = 13;
constexpr uint32_t DRIVER_NONE = 14;

// Internal effect numbers every loader translates into.
enum EffectCommand : uint8_t {
    Arpeggio = 0,
    PortamentoUp = 1,
    PortamentoDown = 2,
    TonePortamento = 3,
    Vibrato = 4,
    TonePortamentoVolumeSlide = 5,
    VibratoVolumeSlide = 6,
    Tremolo = 7,
    SetPanning = 8,
    SampleOffset = 9,
    VolumeSlide = 10,
    PositionJump = 11,
    SetVolume = 12,
    PatternBreak = 13,
    Extended = 14,
    SetSpeedTempo = 15,
    // Beyond the original sixteen: written only for songs whose behaviour
    // switches ask for them, so a classic song holds none.
    SetSpeed = 16,      // ticks a row, 1..255; 0 changes nothing
    SetTempo = 17,      // tempo 1..255
    TempoSlide = 18,    // 0x0x slows by x a tick after the first, 0x1x speeds up
    PanningSlide = 19,  // high nibble to the right, low nibble to the left, a tick after the first
    RetriggerSlide = 20,  // low nibble the interval in ticks, high nibble the volume change
    // The song's global volume and the channel's own volume. Slides: 0x0y down
    // and 0xx0 up a tick after the first, 0xFy and 0xxF once on the first tick,
    // 0 the channel's last slide of the kind.
    GlobalVolume = 21,        // set, 0..128 (0..64 in songs whose global volume counts to 64)
    GlobalVolumeSlide = 22,
    ChannelVolume = 23,       // set, 0..64
    ChannelVolumeSlide = 24,
    // 0..2 cut, release or fade the channel's past notes; 3..6 set the new-note
    // action of its note (cut, continue, note off, note fade); 7..12 switch its
    // volume, pan and pitch envelopes off and on.
    PastNotes = 25,
    Tremor = 26,              // x ticks heard, y ticks silent, counted across rows; 0 the last
    ExtraFinePortamento = 27, // 0x1y up, 0x2y down by y/4 of a fine slide, once; y 0 the last
    EnvelopePosition = 28,    // the volume envelope's tick (and the pan envelope's, see handler)
    WidePanningSlide = 29,    // on a 0..255 pan: 0xx0 right, 0x0y left, a tick after the first; 0 the last
    FinePanningSlide = 30,    // once on the first tick: high nibble right, low nibble left
    Panbrello = 31,           // x speed, y depth (0 keeps the nibble)
    PanbrelloWaveform = 32,   // 0 sine, 1 ramp down, 2 square, 3 random
    Surround = 33,            // 1 the voice plays with one channel inverted, 0 it does not
    VibratoSpeed = 34,        // the vibrato's speed 1..15 for the rows after; no vibrato on this one
    // IT's MIDI macros as their default set means them: Z00..Z7F run the macro
    // SFx chose (SF0: the filter cutoff), Z80..Z8F set the resonance in steps of 8.
    FilterMacro = 35,
    FilterMacroSelect = 36,  // 0..15
    ColumnPanningSlide = 37,  // as WidePanningSlide, with no memory (the XM volume column's)
    FineVibrato = 38,         // as Vibrato at a quarter of its depth (IT U)
    FinePatternDelay = 39,    // the row lasts x more ticks; the channels' delays add up
    HighOffset = 40,          // the next sample offsets start x * 65536 values further
    FinetuneSpeed = 41,       // the note plays at C5 speed x of the finetune table (S3M S2x)
    // FAR's own commands (sequencer/far_commands.cpp), x in the low nibble.
    FarTonePortamento = 42,  // x Amiga periods on each of the 5 ticks after a row's first of 6, to the note
    FarVibrato = 43,         // speed x (0 the last); 0x10 it goes on through the rows after, to a note
    FarVibratoDepth = 44,    // the depth x every channel's vibrato commands after take; no vibrato on this row
    FarVolumeSlide = 45,     // 0x1x up, 0x2x down by x/4 of a volume step, once a row; x 0 the last
};
constexpr unsigned EFFECT_COMMAND_COUNT = 46;

// Sub-commands of Extended, in the parameter's high nibble.
enum ExtendedCommand : uint8_t {
    FinePortamentoUp = 1,
    FinePortamentoDown = 2,
    GlissandoControl = 3,
    VibratoWaveform = 4,
    SetFinetune = 5,
    PatternLoop = 6,
    TremoloWaveform = 7,
    SetPanningCoarse = 8,
    Retrigger = 9,
    FineVolumeUp = 10,
    FineVolumeDown = 11,
    NoteCut = 12,
    NoteDelay = 13,
    PatternDelay = 14,
};

// ---------------------------------------------------------------- stream hooks

struct StreamHooks {
    void* (*allocate)(uint32_t size);
    void* (*resize)(void* block, uint32_t size);
    void (*release)(void* block);
    int (*seek)(void* stream, int32_t offset, int origin);  // 0 start, 1 current, 2 end
    uint32_t (*read)(void* buffer, uint32_t size, uint32_t count, void* stream);
    uint32_t (*write)(const void* buffer, uint32_t size, uint32_t count, void* stream);
    uint32_t (*tell)(void* stream);
};

// The memory set's one stream. `length` bounds the block: reads and writes past
// it are short, never outside the block. A seek may go past the end, as on a file;
// `current` then stays at the end and `beyond` holds the rest of the position.
struct MemoryStream {
    uint8_t* base;
    uint8_t* current;
    uint32_t length;
    uint32_t beyond;
};

// ---------------------------------------------------------------- song model

#pragma pack(push, 1)

// 64 bytes. Offsets 56..63 hold the data pointer in memory; files store 0 there.
struct SampleRecord {
    char magic[4];          // "SAMP" once complete
    uint32_t chunkSize;     // 56
    char name[28];
    uint8_t defaultPan;     // 0..64, used with SAMPLE_PANNED
    uint8_t defaultVolume;  // 0..64
    uint8_t flags;          // SAMPLE_*
    uint8_t loadFlags;      // LOAD_*
    uint32_t length;        // values
    uint32_t loopStart;
    uint32_t loopEnd;       // exclusive
    uint32_t c5Speed;       // Hz at note index 60
    void* data;             // null for length 0
};

struct EnvelopePoint {
    uint16_t tick;
    uint8_t value;
};

// 230 bytes followed by sampleCount sample records (InstrumentSample below).
struct InstrumentRecord {
    char magic[4];             // "INST"
    uint32_t recordSize;       // 222 + 64 * sampleCount
    uint8_t formatByte;        // carried by the engine's own format only
    uint8_t slot;
    char name[28];
    uint8_t sampleCount;
    uint8_t sampleMap[120];
    uint8_t vibratoWaveform;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint8_t envelopeFlags;     // low nibble volume, high nibble pan: 1 on, 2 sustain, 4 loop
    uint8_t envelopeLast;
    uint8_t envelopeSustain;
    uint8_t envelopeLoopStart;
    uint8_t envelopeLoopEnd;
    EnvelopePoint volumeEnvelope[10];
    EnvelopePoint panEnvelope[10];
    uint16_t fadeout;
};

#pragma pack(pop)

static_assert(sizeof(SampleRecord) == 64, "sample record is 64 bytes");
static_assert(offsetof(SampleRecord, length) == 40 && offsetof(SampleRecord, data) == 56,
              "sample record layout");
static_assert(sizeof(InstrumentRecord) == 230, "instrument record header is 230 bytes");
static_assert(offsetof(InstrumentRecord, envelopeFlags) == 163 &&
                  offsetof(InstrumentRecord, volumeEnvelope) == 168 &&
                  offsetof(InstrumentRecord, fadeout) == 228,
              "instrument record layout");

constexpr uint32_t INSTRUMENT_HEADER_SIZE = 230;
constexpr uint32_t SAMPLE_RECORD_SIZE = 64;

inline SampleRecord* InstrumentSample(InstrumentRecord* instrument, unsigned index)
{
    return reinterpret_cast<SampleRecord*>(reinterpret_cast<uint8_t*>(instrument) +
                                           INSTRUMENT_HEADER_SIZE) + index;
}

struct SongHeader {
    char songExtraText[32];
    char songName[32];
    uint8_t lastOrder;
    uint8_t globalVolume;      // the live music volume (faded per tick); in the classic
                               // profile also the song's own global volume
    uint8_t channelCount;      // 0 = no song
    uint8_t channelPan[64];
    uint8_t initialSpeed;
    uint8_t initialTempo;
    uint8_t songFlags;
    uint16_t minPeriod;
    uint16_t maxPeriod;
    uint8_t orderList[256];    // 254 skip, 255 end
    uint8_t* patternTable[256];
    InstrumentRecord* instrumentTable[128];
};

// How a song is played where the original engine's rules and the trackers'
// differ. CLASSIC keeps every rule of the original engine; TRACKER plays a file
// as the tracker it was written in does.
enum PlaybackProfile : uint8_t {
    PROFILE_CLASSIC = 0,
    PROFILE_TRACKER = 1,
};

// The kind of file a song was read from; stored in AM files, so the values stay.
enum SourceFormat : uint8_t {
    SOURCE_UNKNOWN = 0,
    SOURCE_MOD = 1,
    SOURCE_S3M = 2,
    SOURCE_XM = 3,
    SOURCE_IT = 4,
    SOURCE_STM = 5,
    SOURCE_MTM = 6,
    SOURCE_669 = 7,
    SOURCE_FAR = 8,
    SOURCE_PTM = 9,
    SOURCE_ULT = 10,
    SOURCE_AM = 11,
};

// Beside the song header: how the loaded song plays. `behaviours` holds the
// PLAY_* switches of engine/formats/playback.h, derived from the other two at
// load time; it stays fixed while the song is loaded.
struct Behaviours {
    uint64_t low;
    uint64_t high;
};

struct SongPlayback {
    uint8_t profile;        // PlaybackProfile
    uint8_t sourceFormat;   // SourceFormat
    Behaviours behaviours;
};

// Largest row-packed pattern: 1 + rows * 321 bytes (a row of 32 entries of 6
// bytes, 32 second commands of 4 and its end).
constexpr uint32_t PatternBlockMaxSize(uint32_t rows) { return 1 + rows * 321; }

// ---------------------------------------------------------------- player

struct PlayerState {
    const uint8_t* readPosition;
    uint16_t eventTicks;
    uint8_t currentRow;
    uint8_t rowEndMask;
    uint8_t tempo;
    uint8_t speed;
    uint8_t currentOrder;
    uint8_t patternDelay;
    uint8_t lastRow;
    uint8_t tickCountdown;
    uint8_t nextStartRow;
    uint8_t playedOrder;  // the order the row playing was read in (currentOrder moves on a jump)
    // Ticks the row lasts beyond the speed, and those its commands ask for on
    // its first tick, added once that tick's commands have run (FinePatternDelay).
    uint8_t extraTicks;
    uint8_t extraTicksAsked;
    uint8_t playedRow;    // the row playing, as read (a loop going back moves currentRow)
};

// ---------------------------------------------------------------- voices

// Positions are value indices relative to `data` (the first value of the sample
// data the voice plays), so nothing depends on 32-bit addresses.
struct VoiceRecord {
    SampleRecord* sample;
    const void* data;
    uint32_t sampleStart;
    uint32_t loopStart;
    uint32_t sampleEnd;
    uint32_t position;
    uint16_t positionFraction;
    uint16_t stepFraction;
    uint8_t stepInteger;
    uint8_t pan;
    uint8_t volume;
    uint8_t baseVolume;
    uint16_t period;
    uint16_t basePeriod;
    uint32_t c4Speed;
    uint8_t sampleFlags;
    uint8_t instrument;
    uint8_t sampleIndex;
    uint8_t effectCommand;
    uint8_t effectParam;
    uint8_t vibratoPosition;
    uint8_t vibratoParams;
    uint8_t vibratoWaveform;
    uint8_t vibratoResetMask;
    uint8_t tremoloPosition;
    uint8_t tremoloParams;
    uint8_t tremoloWaveform;
    uint8_t tremoloResetMask;
    uint8_t portaSpeed;
    uint16_t portaTarget;
    uint8_t offsetMemory;
    uint8_t groupVolume;
    uint8_t loopRow;
    int8_t loopCount;
    uint8_t note;
    uint8_t active;      // 0xFF playing; published last on a start
    uint8_t enabled;     // 0xFF audible
    uint8_t restarted;
    uint16_t volumeEnvelope;
    uint16_t volumeEnvelopeSlope;
    uint16_t volumeEnvelopeTick;
    uint8_t volumeEnvelopePoint;
    uint8_t panEnvelopePoint;
    uint16_t panEnvelopeTick;
    uint16_t panEnvelopeSlope;
    uint16_t panEnvelope;
    uint16_t fadeVolume;
    uint32_t ownerStamp;
};

constexpr int VOICE_COUNT = 64;

// A voice's per-side gains moving from some to others over a short ramp
// (mixer/volume_ramp.cpp), in 512ths of a volume step.
struct GainRamp {
    uint16_t fromLeft, fromRight;
    uint16_t toLeft, toRight;  // once the ramp is done, the gains the voice plays at
    uint16_t done;             // its frames mixed so far; RAMP_DONE once it has ended
};
constexpr uint16_t RAMP_DONE = 0xFFFF;

// Beside each voice record: what the tracker profile keeps per voice.
struct TrackerVoice {
    uint16_t pitchEnvelopeTick;
    uint8_t autoVibratoPosition;
    uint16_t autoVibratoTicks;   // since the note started, up to the sweep's end
    uint16_t autoVibratoDepth;   // in 1/256 of a depth unit, grows over the sweep
    uint32_t baseStep;           // the step the note or its effects set
    uint32_t producedStep;       // the step the pitch envelope and auto-vibrato made of it
    uint8_t channelVolume;       // 0..64
    uint8_t globalSlideMemory;   // the last nonzero parameter of each slide kind
    uint8_t channelSlideMemory;
    uint8_t secondCommand;       // the cell's second command, beside effectCommand
    uint8_t secondParam;
    // New-note actions: what the note does when the channel starts another,
    // the note it started on (kept through key-off), whether it fades
    // without a key-off, the envelopes switched off or on for it (bits
    // NOTE_ENVELOPE_*), and on a voice the channel has left a note on, that
    // channel + 1 and the tick it was left at.
    uint8_t newNoteAction;
    uint8_t playedNote;
    uint8_t noteFade;
    uint8_t envelopeSwitches;
    uint8_t pastChannel;
    uint32_t pastSince;
    // Commands with a counter or a memory of their own (sequencer/tracker_commands.cpp).
    uint8_t noteStarted;         // a note started on this row
    uint8_t retriggerCount;      // ticks since the last retrigger or note
    uint8_t retriggerMemory;
    uint8_t tremorCount;         // ticks into the tremor's cycle, or left of its phase
    uint8_t tremorHeard;
    uint8_t tremorMuted;         // the tremor left the voice silent
    uint8_t tremorMemory;
    uint8_t extraFineMemory[2];  // up, down
    uint8_t panSlideMemory;
    uint8_t widePan;             // 0..255, what the wide panning slide moves
    uint8_t panbrelloParams;     // speed high nibble, depth low
    uint8_t panbrelloPosition;
    uint8_t panbrelloWaveform;
    uint8_t panbrelloBase;       // the pan the panbrello swings around; 255 none
    uint8_t panbrelloMade;       // the pan it wrote last
    uint32_t panbrelloRandom;
    uint8_t slideMemory[7];      // XM slides' last parameters (sequencer/slide_memory.h)
    // The note's random variations: its volume in percent, its pan in pan steps.
    int8_t volumeSwing;
    int8_t panSwing;
    // The pan the note started with (NO_NOTE_PAN: none yet), and the
    // channel's own pan beneath it, which the next note starts from.
    uint8_t notePan;
    uint8_t channelPan;
    // The voice's group volume in 256ths of a step (0..16384), its fraction
    // kept for the mixer's fine volume.
    uint16_t groupGain;
    uint8_t highOffset;  // HighOffset's x, which sample offsets add x * 65536 to
    uint8_t vibratoDepth;  // IT: the vibrato's depth in quarters of H's steps, 0..60
    uint16_t periodHigh;   // the bits of period and basePeriod above their 16 (PLAY_WIDE_PERIODS)
    // A delayed note's cell, kept from the row until the note starts
    // (sequencer/rowread.cpp): which parts it holds, and their bytes.
    uint8_t delayedParts;
    uint8_t delayedInstrument;
    uint8_t delayedNote;
    uint8_t delayedVolume;
    // The voice's gains on their way to those it was last given, and those of
    // the note falling to silence beside it (engine.fadingNotes).
    GainRamp ramp;
    GainRamp fading;
    // FAR's commands: the speed of a tone portamento under way, the volume
    // its slides move in quarters of a step (0..256), their last amounts (up,
    // down), and its vibrato.
    uint8_t farPortamento;
    uint16_t farVolume;
    uint8_t farVolumeMemory[2];
    uint8_t farVibratoDepth;     // the song's, as the vibrato command found it
    uint8_t farVibratoSpeed;
    uint8_t farVibratoSustained;
    uint16_t farVibratoPhase;    // in 1/64 of a step of the wave's 64
};
constexpr uint8_t NO_NOTE_PAN = 0xFF;

// The tracker profile's instrument extras (engine/formats/extras.h).
struct InstrumentExtras;

// The tracker profile's song-wide values: those the file gives, and the global
// volume the song's commands move while it plays.
struct TrackerSong {
    uint8_t initialGlobalVolume;  // 0..128
    uint8_t globalVolume;
    uint8_t channelVolume[64];    // initial, 0..64
    uint8_t mixLevel;             // 0..64: the song's share of the output, as its format mixes
    // An IT instrument's initial filter cutoff and resonance, 0..127, with bit 7
    // set where the instrument gives one.
    uint8_t filterCutoff[128];
    uint8_t filterResonance[128];
    uint32_t noteRandom;          // the notes' random variations, the same each time the song starts
    uint32_t waveRandom;          // the random waves of vibrato and tremolo, likewise
    uint8_t itOldEffects;         // 1: the IT file asks for its tracker's older effects (vibrato, offsets)
    // The frames of the tick playing beyond samplesToTick: a tick longer than
    // its 16 bits goes on in further stretches of at most 65,535 frames.
    uint32_t tickRest;
    uint8_t rowLoopedBack;  // a pattern loop of the row playing has gone back (PTM)
    uint8_t farVibratoDepth;      // FAR: the vibratos' depth, set by any channel for all
    // The player's position byte 255 is also "before the first order": 1 while
    // it is the list's last entry, played where a list goes on past its end
    // marker (stepped to from 254, or a jump past the end).
    uint8_t lastEntryPlaying;
};

// Beside each music voice in the tracker profile: its channel's resonant
// low-pass filter and the filter's state (mixer/voice_filter.cpp). Only a voice
// that is `on` goes through it.
struct VoiceFilter {
    uint8_t cutoff;     // 0..127; 127 with no resonance and no envelope is no filter
    uint8_t resonance;  // 0..127
    uint8_t macro;      // the macro Z00..Z7F run, chosen by SFx: 0 sets the cutoff
    uint8_t enveloped;  // the note's instrument has a filter envelope
    uint8_t on;
    uint16_t envelope;  // the filter envelope's level, 0..16384 (full without one)
    // The values the coefficients were made for, and the coefficients.
    uint64_t madeFor;
    double gain, feedback1, feedback2;
    double history[2][2];  // per output channel: the last output, the one before
};

// ---------------------------------------------------------------- mixer, echo, output

struct MixerState {
    uint16_t chunkFrames;
    uint16_t framesLeft;
    uint8_t* mixPointer;
    uint8_t* writePointer;
    // Frames each pass has rendered, counted alike from the mixer start or the
    // music's restart at the effects cursor; the music count at which a tick
    // ended the song, so that the effects pass still plays what lies before it.
    uint64_t musicFrames;
    uint64_t effectsFrames;
    uint64_t songEndFrame;
    uint8_t songEnded;
    uint8_t musicPaused;  // StopMusic: the read-back stops at the effects cursor
    uint32_t renderGate;  // bit 0: a render pass runs; see core/render_gate.h
};

// The caller's echo configuration: sixteen 32-bit fields.
struct EchoParams {
    uint32_t unused0;
    uint32_t unused1;
    uint32_t feedback;  // percent
    uint32_t cutoff;    // Hz, limited to mixRate / 2 by SetEcho
    uint32_t taps[6][2];  // delay ms, gain percent
};

struct PcmFormat {
    uint16_t formatTag;  // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// Echo of the effect voices: the delay line and filter persist across on and
// off; SetEcho prepares a configuration in the free slot and publishes it with
// one pointer store.
constexpr uint32_t ECHO_DELAY_FRAMES = 32768;

struct EchoConfig {
    uint8_t packedForm;      // 1: 16-bit accumulator form, 0: wide form
    uint8_t cutoff;          // c, 0..64
    uint8_t feedback;        // w, 0..64
    uint8_t tapGain[6];      // 0..64
    uint32_t tapOffset[6];   // frames behind the write index
};

struct EchoState {
    int16_t delayLine[ECHO_DELAY_FRAMES];
    uint32_t delayWrite;
    int32_t lowpassState;
    EchoConfig slots[2];
    EchoConfig* config;      // null: no echo
};

// The routine family chosen at mixer start (defined by the mixer).
struct MixFamily;

struct OutputState {
    PcmFormat outputFormat;
    uint32_t outputLatency;
    uint32_t bufferLength;
    uint32_t musicCursor;
    uint32_t effectsCursor;
    uint32_t waveBusy;
    uint32_t soundBusy;
    platform::PeriodicTimer* timerId;
    platform::WaveOutDevice* waveDevice;          // null while the wave device is closed
    const platform::DirectSoundBackend* directSound;  // the looked-up entry; null: unavailable
    platform::DsObject* soundObject;              // non-null while DirectSound is the driver
    platform::DsBuffer* primaryBuffer;
    platform::DsBuffer* secondaryBuffer;
    uint32_t cdDevice;                            // 0: CD device not open
    uint32_t waveMargin;                          // WAVE_MARGIN_*
};

// ---------------------------------------------------------------- engine state

// Called by the engine on the timer thread: a streamed voice wants a buffer half
// refilled (voice, address, byte count), or an event block ended (null, null, 0).
using StreamCallback = void* (*)(VoiceRecord* voice, void* buffer, uint32_t bytes);

constexpr uint32_t TABLE_BUFFER_SIZE = 157696;
constexpr uint32_t MIX_BUFFER_SIZE = 32768;
constexpr uint32_t MIX_ROUTINE_AREA_SIZE = 8192;
constexpr uint32_t ECHO_ROUTINE_AREA_SIZE = 8192;
constexpr uint32_t RING_BUFFER_SIZE = 192000;

struct EngineState {
    // status and options
    uint8_t outputRunning;
    uint8_t mmxPresent;
    uint32_t mixRate;
    uint8_t mixOptions;
    uint8_t mixerMode;
    uint8_t effectVoiceCount;
    uint32_t tickStamp;
    uint8_t musicSynced;
    uint8_t playbackProfile;  // the profile the next load gives its song

    // timing
    uint16_t samplesPerTick;
    uint16_t samplesToTick;
    uint32_t tickFraction;  // exact ticks: the fraction of a frame carried on, in 1/2^32

    // volume fades (globalVolume is in the song header)
    int8_t musicVolumeStep;
    uint8_t musicVolumeTarget;
    uint8_t effectsVolume;
    int8_t effectsVolumeStep;
    uint8_t effectsVolumeTarget;

    // callbacks and texts
    StreamCallback streamCallback;
    StreamHooks hooks;
    MemoryStream memoryStream;
    const char* versionBanner;
    const char* driverName;

    // work buffers
    uint8_t* tables;
    uint8_t* mixBuffer;
    uint8_t* mixRoutineArea;
    uint8_t* echoRoutineArea;
    uint8_t* ringBuffer;

    // song and player
    SongHeader song;
    SongPlayback playback;
    PlayerState player;
    uint8_t playing;
    uint8_t repeatSong;

    MixerState mixer;
    OutputState output;

    VoiceRecord voices[VOICE_COUNT];
    TrackerVoice trackerVoices[VOICE_COUNT];
    InstrumentExtras* instrumentExtras[128];  // beside song.instrumentTable; tracker XM and IT
    TrackerSong trackerSong;
    VoiceFilter voiceFilters[VOICE_COUNT];
    // Beside each music voice in the tracker profile: the note a new one
    // replaced, falling to silence over a short ramp (mixer/volume_ramp.cpp);
    // its gains are in the voice's tracker record.
    VoiceRecord fadingNotes[VOICE_COUNT];

    // mixer internals
    const MixFamily* mixFamily;
    EchoState echo;
};

extern EngineState engine;

// The stream callback runs inside a render, on the output's thread (or on the
// caller's thread during an offline render). Every call says what it does when
// made from there, marked "callback:": it either works as from the
// application's thread, or refuses with the code given and changes nothing.
// Calls that free what the render still reads, wait for a render to end, use
// the one memory stream, or reconfigure the running output refuse.

// ---------------------------------------------------------------- engine state and control

// The order of a session (docs/embedding.md): InitEngine; the settings that are
// refused while an output runs (SetEffectVoiceCount, SetMixingRate); LoadModule;
// StartMusic; then an offline render (StartOfflineRender, RenderOffline...,
// StopOfflineRender) or a live output (OpenOutput ... CloseOutput); StopMusic,
// ReleaseSong; ShutdownEngine. The mixer refuses to start (ERR_BUSY) with
// nothing to mix: no song and no effect voices, or no InitEngine.

// callback: InitEngine 1 and ResetEngineState 5 (the output runs).
int InitEngine();
int ResetEngineState();
// Closes an output left open first. callback: 5.
int ShutdownEngine();
// callback: 5 and 0, the refusals while output runs.
int SetMixingRate(uint32_t rate);
// Before the song is loaded and before the output opens: effect voices come
// first among the 64, the song's channels after them.
int SetEffectVoiceCount(uint32_t count);
// Needed for the loaded song to play: a render or an output started without it
// reports success and plays silence (and the effects). Also resumes after StopMusic.
// callback: StartMusic, StopMusic and SetMusicControl work.
int StartMusic();
int StopMusic();
int SetMusicControl(uint32_t kind, uint32_t value);
// Prepares the model for a load: ERR_MUSIC_PLAYING while playing, ERR_REFUSED
// while a song is loaded (its patterns must not be read in the other
// encoding; release it first). callback: the same.
int ResetSong();
// callback: works.
int SetMusicVolume(uint32_t target, uint32_t step);
int SetEffectsVolume(uint32_t target, uint32_t step);
// Once it returns, the callback it replaced is not called again (it waits out
// a render that may be calling it). callback: works.
int SetStreamCallback(StreamCallback callback);
// callback: works.
int GetVersionInfo(const char** bannerOut, const char** driverOut);

// ---------------------------------------------------------------- loading and saving

// `stream` is an open FILE* (IO_FILE, `memoryLength` unused), or the address of
// a file image in memory (IO_MEMORY) of `memoryLength` bytes; the loader copies
// what it keeps. A memory stream of length 0 is refused (16, null, and 0 from
// the writers below) with nothing changed. One song at a time: ERR_REFUSED
// while one is loaded, until ReleaseSong. callback: LoadModule 5,
// LoadSampleFile null.
int LoadModule(void* stream, uint32_t flags, uint32_t memoryLength);
SampleRecord* LoadSampleFile(void* stream, uint32_t flags, uint32_t memoryLength);
// Stops the music and frees the song once no render can still read it.
// callback: 5.
int ReleaseSong();
// Chooses the profile (PROFILE_CLASSIC or PROFILE_TRACKER) of the songs loaded
// from now on; a song already loaded keeps its own. The default is
// PROFILE_TRACKER. An AM file plays in the profile it was saved with, and one
// saved without a profile plays CLASSIC, whatever this call chose.
int SetPlaybackProfile(uint32_t profile);
// The name of the module kind LoadModule would take these first bytes for
// ("MTM", "FAR", "IT", "AM", "S3M", "PTM", "ULT", "XM", "669", "STM" or "MOD", the
// last for anything else); bytes beyond `length` count as zero. Null for null.
// callback: works.
const char* ModuleFormatName(const uint8_t* head, uint32_t length);

// ---------------------------------------------------------------- pitch

// callback: both work.
uint16_t NoteToPeriod(VoiceRecord* voice, unsigned note);
void UpdateStep(VoiceRecord* voice, uint32_t period);

// ---------------------------------------------------------------- sequencer

// One tick: called by the mixer whenever samplesToTick runs out. callback:
// does nothing (a tick is already running).
void SequencerTick();

// ---------------------------------------------------------------- sound effects

// Effect voices are slots 0 .. effectVoiceCount - 1. A handle is the address of
// the voice record; the starting calls return null when nothing was started.
// Byte arguments use their low 8 bits; volume or pan 255 and rate RATE_DEFAULT
// stand for the sample's own values. The two starting calls wait out a render
// that may be mixing the voice they take (called from the stream callback they
// do not wait), so the application must not hold up the output's thread on them.
// A voice started at a rate has no period: BendEffectNote keeps its step.
// callback: every call of this group works; PlayEffectNote starts nothing of a
// song without channels (one being loaded or released).
VoiceRecord* PlayEffectSample(uint32_t voice, SampleRecord* sample, uint32_t rate,
                              uint32_t volume, uint32_t pan, uint32_t protect);
VoiceRecord* PlayEffectNote(uint32_t voice, uint32_t instrument, uint32_t note,
                            int16_t periodOffset, uint32_t volume, uint32_t pan,
                            uint32_t protect);
int SetEffectParams(VoiceRecord* handle, uint32_t rate, uint32_t volume, uint32_t pan);
int BendEffectNote(VoiceRecord* handle, int16_t periodOffset, uint32_t volume, uint32_t pan);
int ReleaseEffectNote(VoiceRecord* handle);
int StopEffect(VoiceRecord* handle);
int SetVoiceEnabled(VoiceRecord* handle, uint32_t mode);

// The engine's own files. Both writers return the bytes of the whole file (0 when
// there is nothing to save or a write fell short); with a null stream they write
// nothing and return the size the file would have. callback: 0 for a stream
// (the size query works).
uint32_t SaveModule(void* stream, uint32_t flags, uint32_t memoryLength);
uint32_t SaveSampleFile(SampleRecord* sample, void* stream, uint32_t flags,
                        uint32_t memoryLength);
// Stops every voice that plays the sample, then frees its data and the record.
// callback: 5.
int FreeSampleFile(SampleRecord* sample);

// ---------------------------------------------------------------- mixer and echo

// The two render passes over the ring buffer (timer thread only). callback: 5,
// renders never nest.
int RenderMusic(uint8_t* destination, uint32_t frames);
int RenderEffects(uint8_t* destination, uint32_t frames);
// Fixes the mode, the routine family and the tables; used by the drivers and by
// offline rendering. callback: 5 (StartMixer: the output runs).
int StartMixer(void* window, uint32_t options, uint32_t latency);
int StopMixer();
// Switches the effect echo on with the caller's record (its cut-off may be
// limited and written back) or off with null. A change waits out a render that
// may still read the configuration before the last one. callback: works.
int SetEcho(EchoParams* params);

// Offline rendering: the mixer without a device or timer. The options byte is
// that of the output open (MIX_STEREO, MIX_16BIT, MIX_INTERPOLATE; 8-bit output
// is unsigned); the rate is any of 8000..96000 Hz, used as given (live output
// snaps to 11025, 22050 or 44100 Hz, so only those equal a capture of it). From
// the stream callback: the three calls refuse with 5.
int StartOfflineRender(uint32_t options, uint32_t rate);
// Renders frames into the caller's buffer: the music pass, then the effects pass
// over the same frames, as the output callback does over the ring.
int RenderOffline(uint8_t* buffer, uint32_t frames);
int StopOfflineRender();
// Frames of the playing song up to the point where it would repeat, `passes`
// times over, counted by running the sequencer alone; the engine's state is left
// as it was. A walk is bounded to four hours of song time. Not for use while a
// live output renders on the timer thread. callback: 0.
uint64_t MeasureSongFrames(uint32_t passes);
// The same walk, telling `visit` the order and row of every row as it starts
// (of every order in an event-block song) and the frame it starts at.
// callback: 0, nothing visited.
using SongRowVisitor = void (*)(void* context, uint8_t order, uint8_t row, uint64_t frame);
uint64_t WalkSong(uint32_t passes, SongRowVisitor visit, void* context);
// The 44-byte header of a PCM WAV file holding `dataBytes` of the given format.
// callback: works.
void BuildWavHeader(uint8_t header[44], uint32_t rate, uint32_t channels, uint32_t bits,
                    uint32_t dataBytes);

// ---------------------------------------------------------------- output drivers and CD audio

// Writes the capability bits of a driver kind (DRIVER_*) into mixOptions.
// callback: 5 (the render reads that byte).
int ProbeOutputDriver(uint32_t kind, uint32_t unused = 0);
// Negotiates a format, opens DirectSound (window not null) or the wave output,
// starts the mixer and the render timer. Needs a song loaded or effect voices;
// ERR_DEVICE when there is no sound device. callback: OpenOutput and CloseOutput
// refuse with 5 (the timer cannot be stopped from its own thread).
int OpenOutput(void* window, uint32_t options, uint32_t latency);
// How far the wave-output driver keeps its writes from the played position,
// beyond the latency: WAVE_MARGIN_FIXED (the default) 2,048 frames at 11,025 Hz
// scaled to the format, which delays sound effects by about 186 ms more than
// the latency; WAVE_MARGIN_LATENCY a quarter of the latency, for a device whose
// played position is exact. Taken by the periods from then on;
// ERR_BAD_ARGUMENT for another kind. callback: works.
constexpr uint32_t WAVE_MARGIN_FIXED = 0;
constexpr uint32_t WAVE_MARGIN_LATENCY = 1;
int SetWaveMargin(uint32_t kind);
int CloseOutput();
// Plays one track (1-based) of the audio CD; 0 or the device's error number.
// callback: 5 (the device's commands block).
int PlayCdTrack(uint32_t track);

}  // namespace tessel
