// The effect pass and the handlers of the sixteen effect numbers. Each handler runs
// on every tick of its row and tells the row's first tick by RowTick() == 0.
#include "core/atomics.h"
#include "core/timing.h"
#include "sequencer/effects_common.h"
#include "sequencer/sequencer.h"

namespace tessel {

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

void SetSlidPeriod(VoiceRecord* voice, uint16_t period)
{
    voice->period = period;
    voice->basePeriod = period;
    UpdateStep(voice, period);
}

namespace {

uint8_t HighNibble(const VoiceRecord* voice) { return voice->effectParam >> 4; }
uint8_t LowNibble(const VoiceRecord* voice) { return voice->effectParam & 15; }

int Waveform(uint8_t waveform, uint8_t position)
{
    unsigned table = waveform & 3u;
    return vibratoWaveforms[table == 3 ? 0 : table][position & 63];
}

// Replaces the speed (high) and depth (low) nibbles the parameter gives.
uint8_t UpdateNibbles(uint8_t remembered, uint8_t param)
{
    if (param & 0x0F) remembered = static_cast<uint8_t>((remembered & 0xF0) | (param & 0x0F));
    if (param & 0xF0) remembered = static_cast<uint8_t>((remembered & 0x0F) | (param & 0xF0));
    return remembered;
}

void VolumeSlideStep(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    unsigned volume;
    if (voice->effectParam > 15) {
        volume = static_cast<uint8_t>(voice->volume + HighNibble(voice));
        if (volume > 64) volume = 64;
    } else {
        volume = static_cast<uint8_t>(voice->volume - LowNibble(voice));
        if (volume > 64) volume = 0;
    }
    voice->volume = static_cast<uint8_t>(volume);
    voice->baseVolume = voice->volume;
}

void TonePortamentoStep(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    unsigned amount = voice->portaSpeed * 16u;
    uint16_t period = voice->period;
    uint16_t target = voice->portaTarget;
    uint16_t distance = period >= target ? static_cast<uint16_t>(period - target)
                                         : static_cast<uint16_t>(target - period);
    if (amount >= distance) {
        amount = distance;
        ClearEffect(voice);  // target reached
    }
    period = period >= target ? static_cast<uint16_t>(period - amount)
                              : static_cast<uint16_t>(period + amount);
    SetSlidPeriod(voice, period);
}

void VibratoStep(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    voice->vibratoPosition = (voice->vibratoPosition + (voice->vibratoParams >> 4)) & 63;
    int w = Waveform(voice->vibratoWaveform, voice->vibratoPosition);
    int offset = (w * (voice->vibratoParams & 15)) >> 3;
    voice->period = static_cast<uint16_t>(voice->basePeriod + offset);
    UpdateStep(voice, voice->period);
}

void TremoloStep(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    voice->tremoloPosition = (voice->tremoloPosition + (voice->tremoloParams >> 4)) & 63;
    int w = Waveform(voice->tremoloWaveform, voice->tremoloPosition);
    int offset = (w * (voice->tremoloParams & 15)) >> 6;
    unsigned volume = static_cast<uint8_t>(voice->baseVolume + offset);
    if (volume > 64) volume = volume < 128 ? 64 : 0;
    voice->volume = static_cast<uint8_t>(volume);
}

void ArpeggioHandler(VoiceRecord* voice)
{
    uint8_t tick = RowTick();
    if (tick == 0) return;
    unsigned k = tick % 3u;
    unsigned semitones = k == 0 ? 0 : k == 1 ? HighNibble(voice) : LowNibble(voice);
    voice->period = static_cast<uint16_t>(uint32_t{voice->basePeriod} * semitoneRatio[semitones] / 32768);
    UpdateStep(voice, voice->period);
}

void PortamentoUpHandler(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    SetSlidPeriod(voice, SlideDown(voice->period, engine.song.minPeriod, voice->effectParam * 16u));
}

void PortamentoDownHandler(VoiceRecord* voice)
{
    if (RowTick() == 0) return;
    SetSlidPeriod(voice, SlideUp(voice->period, engine.song.maxPeriod, voice->effectParam * 16u));
}

void TonePortamentoHandler(VoiceRecord* voice)
{
    if (voice->effectParam != 0) voice->portaSpeed = voice->effectParam;
    TonePortamentoStep(voice);
}

void VibratoHandler(VoiceRecord* voice)
{
    voice->vibratoParams = UpdateNibbles(voice->vibratoParams, voice->effectParam);
    VibratoStep(voice);
}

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
    unsigned pan = p <= 128 ? (p + 1) / 2 : p <= 131 ? (p - 3) / 2 : p <= 196 ? p - 4 : 160;
    voice->pan = static_cast<uint8_t>(pan);
}

void SampleOffsetHandler(VoiceRecord* voice)
{
    if (voice->effectParam != 0) voice->offsetMemory = voice->effectParam;
    uint32_t position = voice->sampleStart + voice->offsetMemory * 256u;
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
    if (order <= engine.song.lastOrder && !backward) {
        StoreRelaxed(player.currentOrder, static_cast<uint8_t>(order - 1));
        StoreRelaxed(player.rowEndMask, 0);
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
    unsigned row = HighNibble(voice) * 10u + LowNibble(voice);
    engine.player.nextStartRow = static_cast<uint8_t>(row + 1);
    StoreRelaxed(engine.player.rowEndMask, 0);
    ClearEffect(voice);
}

void ExtendedCommandHandler(VoiceRecord* voice) { extendedHandlers[HighNibble(voice)](voice); }

void SetSpeedTempoHandler(VoiceRecord* voice)
{
    PlayerState& player = engine.player;
    uint8_t p = voice->effectParam;
    if (p == 0) {
        StoreRelaxed(engine.playing, 0);
    } else if (p <= 32) {
        player.speed = p;
        player.tickCountdown = p;
    } else {
        player.tempo = p;
        // Tracker timing in both modes.
        engine.samplesPerTick = TickLength(engine.mixRate, p, player.speed, true);
    }
    ClearEffect(voice);
}

}  // namespace

const EffectHandler effectHandlers[16] = {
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
};

void RunEffects()
{
    unsigned count = engine.effectVoiceCount;
    if (LoadRelaxed(engine.playing) == 1) count += MusicChannelCount();
    if (count > VOICE_COUNT) count = VOICE_COUNT;
    for (unsigned slot = 0; slot < count; ++slot) {
        VoiceRecord* voice = &engine.voices[slot];
        if (voice->effectCommand != 0 || voice->effectParam != 0)
            effectHandlers[voice->effectCommand & 15](voice);
    }
}

}  // namespace tessel
