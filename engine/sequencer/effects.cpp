// The effect pass and the handlers of the sixteen effect numbers. Each handler runs
// on every tick of its row and tells the row's first tick by RowTick() == 0.
#include <algorithm>
#include <cmath>

#include "core/atomics.h"
#include "core/timing.h"
#include "formats/playback.h"
#include "sequencer/effects_common.h"
#include "sequencer/far_commands.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_effects.h"
#include "sequencer/tracker_filters.h"

namespace tessel {

// Works out the room left before the limit in 16 bits and cuts the amount to it. From 1000 toward
// 900 with an amount of 160, the room is 100 and the result is exactly 900.
uint16_t SlideDown(uint16_t period, uint16_t limit, unsigned amount)
{
    uint16_t room = static_cast<uint16_t>(period - limit);
    if (amount >= room) amount = room;
    return static_cast<uint16_t>(period - amount);
}

uint16_t SlideUp(uint16_t period, uint16_t limit, unsigned amount)
{
    uint16_t room = static_cast<uint16_t>(limit - period);
    if (amount >= room) amount = room;
    return static_cast<uint16_t>(period + amount);
}

void SetSlidPeriod(VoiceRecord* voice, uint32_t period)
{
    voice->period = static_cast<uint16_t>(period);
    voice->basePeriod = voice->period;
    TrackerOf(voice).periodHigh = static_cast<uint16_t>(period >> 16);
    UpdateStep(voice, period);
}

// A linear period of 15,360 plays the sample at its own speed, 3,072 to the
// octave; the Amiga period of a frequency is the Amiga clock over it.
namespace {

constexpr double AMIGA_CLOCK = 3546895.0, LINEAR_C5 = 15360.0, OCTAVE = 3072.0;

double VoiceSpeed(const VoiceRecord* voice)
{
    return LoadRelaxed(voice->c4Speed) ? LoadRelaxed(voice->c4Speed) : 8363.0;
}

}  // namespace

double AmigaPeriodOf(const VoiceRecord* voice, uint16_t linear)
{
    return AMIGA_CLOCK / (VoiceSpeed(voice) * std::exp2((LINEAR_C5 - linear) / OCTAVE));
}

uint16_t LinearPeriodOf(const VoiceRecord* voice, double amiga)
{
    const double period = LINEAR_C5 - OCTAVE * std::log2(AMIGA_CLOCK / std::max(1.0, amiga) / VoiceSpeed(voice));
    return static_cast<uint16_t>(std::clamp(std::lround(period), 0l, 0xFFFFl));
}

uint16_t AmigaSlidLinearPeriod(VoiceRecord* voice, int amigaPeriods)
{
    return LinearPeriodOf(voice, AmigaPeriodOf(voice, voice->period) + amigaPeriods);
}

namespace {

uint8_t HighNibble(const VoiceRecord* voice) { return voice->effectParam >> 4; }
uint8_t LowNibble(const VoiceRecord* voice) { return voice->effectParam & 15; }

// The tables' value, or where the song plays it, a random one as far as theirs reach.
int Waveform(uint8_t waveform, uint8_t position)
{
    unsigned table = waveform & 3u;
    if (table == 3 && SongPlays(PLAY_RANDOM_WAVES)) return NextRandom(&engine.trackerSong.waveRandom, 255);
    return vibratoWaveforms[table == 3 ? 0 : table][position & 63];
}

// Replaces the speed (high) and depth (low) nibbles the parameter gives.
uint8_t UpdateNibbles(uint8_t remembered, uint8_t param)
{
    // A zero nibble keeps the remembered half: 0x48 updated by 0x03 becomes 0x43, and then by 0x20
    // becomes 0x23.
    if (param & 0x0F) remembered = static_cast<uint8_t>((remembered & 0xF0) | (param & 0x0F));
    if (param & 0xF0) remembered = static_cast<uint8_t>((remembered & 0x0F) | (param & 0xF0));
    return remembered;
}

void VolumeSlideStep(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    unsigned volume;
    // Any value in the high nibble means a slide up, and the low nibble is then ignored.
    if (voice->effectParam > 15) {
        volume = static_cast<uint8_t>(voice->volume + HighNibble(voice));
        if (volume > 64) volume = 64;
    } else {
        volume = static_cast<uint8_t>(voice->volume - LowNibble(voice));
        // The subtraction is done in 8 bits, so going below zero shows up as a large value: 3 - 5
        // gives 254, which becomes 0.
        if (volume > 64) volume = 0;
    }
    voice->volume = static_cast<uint8_t>(volume);
    // The base follows the slide, so a later tremolo swings around the new volume.
    voice->baseVolume = voice->volume;
}

void TonePortamentoStep(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    unsigned amount = voice->portaSpeed * 16u;
    uint32_t period = WidePeriod(voice);
    const uint32_t target = voice->portaTarget;
    const uint32_t distance = period >= target ? period - target : target - period;
    if (amount >= distance) {
        amount = distance;
        ClearEffect(voice);  // target reached
    }
    period = period >= target ? period - amount : period + amount;
    SetSlidPeriod(voice, period);
}

// The wave's position one tick on: the speed of the parameters' high nibble, on a scale of 64.
uint8_t WaveMovedOn(uint8_t position, uint8_t params)
{
    return static_cast<uint8_t>((position + (params >> 4)) & 63);
}

// Moves the wave's position on by the speed and gives the one to read this tick:
// the trackers read the wave before they move it; the original engine after.
uint8_t MoveWave(uint8_t* position, uint8_t params)
{
    const uint8_t moved = WaveMovedOn(*position, params);
    const uint8_t read = SongPlays(PLAY_TRACKER_WAVES) ? *position : moved;
    *position = moved;
    return read;
}

// The wave's value for this tick, its position moved on.
int WaveStep(uint8_t* position, uint8_t params, uint8_t waveform)
{
    return Waveform(waveform, MoveWave(position, params));
}

// IT's vibrato, at the depth its commands left in quarters (H sets 4 a step,
// U 1): at half the others' depth and against their direction, but with the
// older effects at their depth and direction. The wave moves on before it is
// read, on a scale of 64, on every tick but, with the older effects, a row's
// first; its square is on for half the cycle and off for the other.
void ItVibratoStep(VoiceRecord* voice)
{
    const bool old = engine.trackerSong.itOldEffects != 0;
    if (!old || RowTick() != 0)
        voice->vibratoPosition = WaveMovedOn(voice->vibratoPosition, voice->vibratoParams);
    int w = Waveform(voice->vibratoWaveform, voice->vibratoPosition);
    if ((voice->vibratoWaveform & 3) == 2 && w < 0) w = 0;
    // The swing's size, its direction apart.
    const int swing = (std::abs(w) * 64 + 127) / 255 * TrackerOf(voice).vibratoDepth;
    const int shift = old ? 5 : 6;
    int offset = (swing * 4) >> shift;
    // Linear pitches move by 64ths of a semitone from IT's fine table, and past
    // 15 of them by 16ths from its coarse one.
    if (!(engine.song.songFlags & SONG_AMIGA_PERIODS)) {
        const int fine = swing >> shift;
        offset = (fine >= 16 ? fine / 4 * 4 : fine) * 4;
    }
    if ((w < 0) == old) offset = -offset;
    voice->period = static_cast<uint16_t>(voice->basePeriod + offset);
    UpdateStep(voice, voice->period);
}

// H and U keep one depth, in U's quarters of H's steps.
void SetItVibratoDepth(VoiceRecord* voice, unsigned quarters)
{
    if (voice->effectParam & 15) TrackerOf(voice).vibratoDepth = static_cast<uint8_t>((voice->effectParam & 15) * quarters);
}

void VibratoStep(VoiceRecord* voice)
{
    if (SongPlays(PLAY_IT_VIBRATO)) {
        ItVibratoStep(voice);
        return;
    }
    if (RowTick() == 0) return;
    int w = WaveStep(&voice->vibratoPosition, voice->vibratoParams, voice->vibratoWaveform);
    // The trackers' ramp down lowers the pitch from the note's own, then leaps
    // above it: the table's ramp half a cycle on, turned over.
    if ((voice->vibratoWaveform & 3) == 1 && SongPlays(PLAY_TRACKER_WAVES)) {
        const uint8_t read = static_cast<uint8_t>(voice->vibratoPosition - (voice->vibratoParams >> 4));
        w = -Waveform(1, static_cast<uint8_t>(read + 32));
    }
    int offset = (w * (voice->vibratoParams & 15)) >> 3;
    voice->period = static_cast<uint16_t>(voice->basePeriod + offset);
    UpdateStep(voice, voice->period);
}

// The tremolo's wave as each tracker draws it. S3M's ramp falls from the middle;
// XM's rises from the middle to the top over the first half of the cycle and
// falls from the middle over the second; IT's square is off for its second half.
int TremoloWave(const VoiceRecord* voice, uint8_t position)
{
    const unsigned table = voice->tremoloWaveform & 3u;
    if (table == 1 && SongPlays(PLAY_S3M_TREMOLO)) return Waveform(1, static_cast<uint8_t>(position + 32));
    if (table == 1 && SongPlays(PLAY_XM_TREMOLO)) {
        const int w = (position & 31) * 8;
        return (position & 32) ? -w : w;
    }
    const int w = Waveform(voice->tremoloWaveform, position);
    return table == 2 && w < 0 && SongPlays(PLAY_IT_TREMOLO) ? 0 : w;
}

void SetTremoloVolume(VoiceRecord* voice, int w)
{
    int offset = (w * (voice->tremoloParams & 15)) >> 6;
    // S3M and IT swing by half as much, rounded to the nearest step.
    if (SongPlays(PLAY_S3M_TREMOLO | PLAY_IT_TREMOLO)) offset = (w * (voice->tremoloParams & 15) + 64) >> 7;
    unsigned volume = static_cast<uint8_t>(voice->baseVolume + offset);
    if (volume > 64) volume = volume < 128 ? 64 : 0;
    voice->volume = static_cast<uint8_t>(volume);
}

void TremoloStep(VoiceRecord* voice)
{
    const bool first = RowTick() == 0;
    if (first && SongPlays(PLAY_TREMOLO_FIRST_TICK_PLAIN)) voice->volume = voice->baseVolume;
    const Behaviours tracked = PLAY_S3M_TREMOLO | PLAY_XM_TREMOLO | PLAY_IT_TREMOLO;
    if (!SongPlays(tracked)) {
        if (!first) SetTremoloVolume(voice, WaveStep(&voice->tremoloPosition, voice->tremoloParams, voice->tremoloWaveform));
        return;
    }
    // These trackers play the wave where it stands on a row's first tick too; IT
    // moves it on then as on every other tick, but not with the older effects.
    const bool moves = !first || (SongPlays(PLAY_IT_TREMOLO) && !engine.trackerSong.itOldEffects);
    const uint8_t read = moves ? MoveWave(&voice->tremoloPosition, voice->tremoloParams) : voice->tremoloPosition;
    SetTremoloVolume(voice, TremoloWave(voice, read));
}

// Cycles through base note, high nibble and low nibble by tick modulo 3. Parameter 0x47 plays 4
// semitones on tick 1, 7 on tick 2 and the base note on tick 3.
void ArpeggioHandler(VoiceRecord* voice)
{
    uint8_t tick = RowTick();
    if (tick == 0) return;
    unsigned k = tick % 3u;
    unsigned semitones = k == 0 ? 0 : k == 1 ? HighNibble(voice) : LowNibble(voice);
    // The ratio is in units of 1/32768, so the product needs 32 bits before the division. Starting
    // from basePeriod keeps the steps from piling up.
    voice->period = static_cast<uint16_t>(uint32_t{voice->basePeriod} * semitoneRatio[semitones] / 32768);
    UpdateStep(voice, voice->period);
}

void PortamentoUpHandler(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    SetSlidPeriod(voice, PitchRaised(voice, voice->effectParam * 16u));
}

void PortamentoDownHandler(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    SetSlidPeriod(voice, PitchLowered(voice, voice->effectParam * 16u));
}

// A zero parameter goes on with the last speed. The speed is stored on the first tick too, before
// any sliding begins.
void TonePortamentoHandler(VoiceRecord* voice)
{
    if (voice->effectParam != 0) voice->portaSpeed = voice->effectParam;
    TonePortamentoStep(voice);
}

void VibratoHandler(VoiceRecord* voice)
{
    voice->vibratoParams = UpdateNibbles(voice->vibratoParams, voice->effectParam);
    if (SongPlays(PLAY_IT_VIBRATO)) SetItVibratoDepth(voice, 4);
    VibratoStep(voice);
}

void FineVibratoHandler(VoiceRecord* voice)
{
    voice->vibratoParams = UpdateNibbles(voice->vibratoParams, voice->effectParam);
    SetItVibratoDepth(voice, 1);
    ItVibratoStep(voice);
}

// The XM volume column's speed: kept for the vibratos after it, none played here.
void VibratoSpeedHandler(VoiceRecord* voice)
{
    voice->vibratoParams = UpdateNibbles(voice->vibratoParams, static_cast<uint8_t>(voice->effectParam << 4));
    ClearEffect(voice);
}

// The parameter belongs to the volume slide here, and the portamento uses its remembered speed.
// The volume slide goes first because reaching the target calls ClearEffect.
void TonePortamentoVolumeSlideHandler(VoiceRecord* voice)
{
    VolumeSlideStep(voice);
    TonePortamentoStep(voice);
}

void VibratoVolumeSlideHandler(VoiceRecord* voice)
{
    VolumeSlideStep(voice);
    VibratoStep(voice);
}

void TremoloHandler(VoiceRecord* voice)
{
    voice->tremoloParams = UpdateNibbles(voice->tremoloParams, voice->effectParam);
    TremoloStep(voice);
}

void SetPanningHandler(VoiceRecord* voice)
{
    unsigned p = voice->effectParam;
    // Parameters 0..128 map to 0..64, 129..131 to 63..64 and 132..196 to 128..192; anything higher
    // gives 160. Values above 64 are surround, which the panning slide leaves alone.
    unsigned pan = p <= 128 ? (p + 1) / 2 : p <= 131 ? (p - 3) / 2 : p <= 196 ? p - 4 : 160;
    // Spreads the whole byte over 0..64 with rounding: 128 gives 32 and 255 gives 64.
    if (SongPlays(PLAY_PAN_FULL_RANGE)) pan = (p * 64 + 127) / 255;
    StoreRelaxed(voice->pan, pan);
}

void SampleOffsetHandler(VoiceRecord* voice)
{
    if (voice->effectParam != 0) voice->offsetMemory = voice->effectParam;
    if (SongPlays(PLAY_OFFSET_WITH_NOTE) && !TrackerOf(voice).noteStarted) {
        ClearEffect(voice);
        return;
    }
    uint32_t position = voice->sampleStart + voice->offsetMemory * 256u;
    if (SongPlays(PLAY_IT_SAMPLE_OFFSET)) {
        position += TrackerOf(voice).highOffset * 65536u;
        // Past the end IT plays the sample from its start; its older effects end it.
        if (position >= voice->sampleEnd && !engine.trackerSong.itOldEffects) position = voice->sampleStart;
    }
    if (position >= voice->sampleEnd)
        position = voice->sampleEnd > voice->sampleStart ? voice->sampleEnd - 1 : voice->sampleStart;
    voice->position = position;
    voice->positionFraction = 0;
    voice->restarted = 1;
    ClearEffect(voice);
}

void PositionJumpHandler(VoiceRecord* voice)
{
    PlayerState& player = engine.player;
    uint8_t order = voice->effectParam;
    uint8_t current = LoadRelaxed(player.currentOrder);
    bool backward = order <= current && LoadRelaxed(engine.repeatSong) != 1;
    const uint8_t endMask = SongPlays(PLAY_JUMP_AT_BREAK) ? LoadRelaxed(player.rowEndMask) : 0;
    const bool within = order <= engine.song.lastOrder && !backward;
    // Past the list's end: the song ends here, as at its last order.
    const bool pastEnd = order > engine.song.lastOrder && SongPlays(PLAY_JUMP_PAST_END);
    if (within || pastEnd) {
        // Order 0 is reached from the place before the first, whose byte is 255
        // too; past the end the position is the list's last entry.
        StoreRelaxed(engine.trackerSong.lastEntryPlaying, static_cast<uint8_t>(!within));
        StoreRelaxed(player.currentOrder, within ? static_cast<uint8_t>(order - 1) : engine.song.lastOrder);
        StoreRelaxed(player.rowEndMask, endMask);
        JumpOverRowLoop();
    }
    ClearEffect(voice);
}

void SetVolumeHandler(VoiceRecord* voice)
{
    uint8_t volume = voice->effectParam < 64 ? voice->effectParam : 64;
    voice->volume = volume;
    voice->baseVolume = volume;
    ClearEffect(voice);
}

void PatternBreakHandler(VoiceRecord* voice)
{
    if (BreakHeldByLoop()) {
        ClearEffect(voice);
        return;
    }
    unsigned row = HighNibble(voice) * 10u + LowNibble(voice);
    engine.player.nextStartRow = static_cast<uint8_t>(row + 1);
    StoreRelaxed(engine.player.rowEndMask, 0);
    ClearEffect(voice);
}

void ExtendedCommandHandler(VoiceRecord* voice) { extendedHandlers[HighNibble(voice)](voice); }

void SetRowSpeed(uint8_t speed)
{
    engine.player.speed = speed;
    engine.player.tickCountdown = speed;
}

// The tick length depends on the tempo, so both must change together; storing the tempo alone
// would leave the old timing running.
void SetRowTempo(uint8_t tempo)
{
    engine.player.tempo = tempo;
    // Tracker timing in both modes.
    engine.samplesPerTick = TickLength(engine.mixRate, tempo, engine.player.speed, true);
}

// One parameter serves two settings: 1..32 sets the speed and 33..255 the tempo, so 6 is a speed
// and 125 a tempo. Zero stops playback unless the song's rules ignore it.
void SetSpeedTempoHandler(VoiceRecord* voice)
{
    uint8_t p = voice->effectParam;
    if (p == 0) {
        if (!SongPlays(PLAY_SPEED_ZERO_IGNORED)) StoreRelaxed(engine.playing, 0);
    } else if (p <= 32) {
        SetRowSpeed(p);
    } else {
        SetRowTempo(p);
    }
    ClearEffect(voice);
}

void SetSpeedHandler(VoiceRecord* voice)
{
    if (voice->effectParam != 0) SetRowSpeed(voice->effectParam);
    ClearEffect(voice);
}

void SetTempoHandler(VoiceRecord* voice)
{
    // An STM tempo byte also sets the speed; a speed of 0 plays rows of one tick.
    if (SongPlays(PLAY_ST2_TEMPO)) SetRowSpeed(HighNibble(voice) ? HighNibble(voice) : 1);
    if (voice->effectParam != 0) SetRowTempo(voice->effectParam);
    ClearEffect(voice);
}

// Tempos slide within 32..255, the range a tempo command can set.
void TempoSlideHandler(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    const int step = LowNibble(voice);
    // Only a high nibble of 1 speeds up; any other slows down. From tempo 125, 0x13 gives 128 and
    // 0x03 gives 122 after one tick.
    const int tempo = engine.player.tempo + (HighNibble(voice) == 1 ? step : -step);
    SetRowTempo(static_cast<uint8_t>(tempo < 32 ? 32 : tempo > 255 ? 255 : tempo));
}

void PanningSlideHandler(VoiceRecord* voice)
{
    const uint8_t now = LoadRelaxed(voice->pan);
    if (RowTick() == 0 || now > 64) return;  // surround stays
    // Both nibbles count, so 0x52 moves the pan by +3 on each tick after the first.
    const int pan = now + HighNibble(voice) - LowNibble(voice);
    StoreRelaxed(voice->pan, pan < 0 ? 0 : pan > 64 ? 64 : pan);
}

}  // namespace

const EffectHandler effectHandlers[EFFECT_COMMAND_COUNT] = {
    ArpeggioHandler,
    PortamentoUpHandler,
    PortamentoDownHandler,
    TonePortamentoHandler,
    VibratoHandler,
    TonePortamentoVolumeSlideHandler,
    VibratoVolumeSlideHandler,
    TremoloHandler,
    SetPanningHandler,
    SampleOffsetHandler,
    VolumeSlideStep,
    PositionJumpHandler,
    SetVolumeHandler,
    PatternBreakHandler,
    ExtendedCommandHandler,
    SetSpeedTempoHandler,
    SetSpeedHandler,
    SetTempoHandler,
    TempoSlideHandler,
    PanningSlideHandler,
    RetriggerSlideHandler,
    SetGlobalVolumeHandler,
    GlobalVolumeSlideHandler,
    SetChannelVolumeHandler,
    ChannelVolumeSlideHandler,
    PastNotesHandler,
    TremorHandler,
    ExtraFinePortamentoHandler,
    EnvelopePositionHandler,
    WidePanningSlideHandler,
    FinePanningSlideHandler,
    PanbrelloHandler,
    PanbrelloWaveformHandler,
    SurroundHandler,
    VibratoSpeedHandler,
    FilterMacroHandler,
    FilterMacroSelectHandler,
    ColumnPanningSlideHandler,
    FineVibratoHandler,
    FinePatternDelayHandler,
    HighOffsetHandler,
    FinetuneSpeedHandler,
    FarTonePortamentoHandler,
    FarVibratoHandler,
    FarVibratoDepthHandler,
    FarVolumeSlideHandler,
};

namespace {

// The handlers act on the voice's effect fields: a cell's second command takes
// them for its turn, and what its handler leaves there (cleared, once done) stays
// its own. It runs first, as the trackers' volume column acts before the effect.
void RunSecondCommand(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t command = tracker.secondCommand;
    if ((command == 0 && tracker.secondParam == 0) || command >= EFFECT_COMMAND_COUNT) return;
    const uint8_t first = voice->effectCommand, firstParam = voice->effectParam;
    voice->effectCommand = command;
    voice->effectParam = tracker.secondParam;
    effectHandlers[command](voice);
    tracker.secondCommand = voice->effectCommand;
    tracker.secondParam = voice->effectParam;
    voice->effectCommand = first;
    voice->effectParam = firstParam;
}

}  // namespace

void RunEffects()
{
    unsigned count = engine.effectVoiceCount;
    if (LoadRelaxed(engine.playing) == 1) count += MusicChannelCount();
    if (count > VOICE_COUNT) count = VOICE_COUNT;
    for (unsigned slot = 0; slot < count; ++slot) {
        VoiceRecord* voice = &engine.voices[slot];
        const bool music = slot >= engine.effectVoiceCount;
        // A voice an XM tremor left silent: its commands move the volume
        // beneath, which stays unheard until a note or the tremor.
        if (music && TremorKeepsSilence(voice)) voice->volume = voice->baseVolume;
        if (music) RunSecondCommand(voice);
        // One byte each: a load widened over the record would take in fields
        // the application's thread writes (an effect note's instrument).
        // Numbers no loader writes (a damaged AM file) play nothing.
        const uint8_t command = LoadRelaxed(voice->effectCommand);
        if ((command != 0 || LoadRelaxed(voice->effectParam) != 0) && command < EFFECT_COMMAND_COUNT)
            effectHandlers[command](voice);
        if (music && TremorKeepsSilence(voice)) voice->volume = 0;
    }
}

}  // namespace tessel
