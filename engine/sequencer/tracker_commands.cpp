// The tracker profile's commands with counters and memories of their own:
// retrigger, tremor, extra-fine portamento, envelope position, the wide and fine
// panning slides, panbrello and surround.
#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/effects_common.h"
#include "sequencer/far_commands.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_effects.h"
#include "sequencer/tracker_instruments.h"

namespace tessel {
namespace {

constexpr uint8_t NO_PANBRELLO = 255;

// The volume change of each retrigger, by the parameter's high nibble.
unsigned RetriggerVolume(unsigned volume, unsigned change)
{
    static const int8_t steps[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    int v = static_cast<int>(volume) + steps[change];
    if (change == 6) v = v * 2 / 3;
    if (change == 7) v /= 2;
    if (change == 14) v = v * 3 / 2;
    if (change == 15) v *= 2;
    return static_cast<unsigned>(v < 0 ? 0 : v > 64 ? 64 : v);
}

// XM's retrigger keeps each nibble apart; the others the whole parameter.
uint8_t RetriggerParam(TrackerVoice& tracker, uint8_t param)
{
    if (!SongPlays(PLAY_RETRIGGER_XM)) return Remembered(&tracker.retriggerMemory, param);
    if ((param & 0xF0) == 0) param = static_cast<uint8_t>(param | (tracker.retriggerMemory & 0xF0));
    if ((param & 0x0F) == 0) param = static_cast<uint8_t>(param | (tracker.retriggerMemory & 0x0F));
    tracker.retriggerMemory = param;
    return param;
}

// The panbrello's wave at its position, which counts a cycle in 256 steps: the
// vibrato tables; for wave 3 it counts the ticks a random value holds, as
// many as the speed, and a new one comes when it is back at 0.
int PanbrelloWave(TrackerVoice& tracker)
{
    const uint8_t position = (tracker.panbrelloPosition >> 2) & 63;
    switch (tracker.panbrelloWaveform & 3) {
    case 1: return vibratoWaveforms[1][position];
    case 2: return vibratoWaveforms[2][position];
    case 3:
        if (tracker.panbrelloPosition == 0) tracker.panbrelloRandom = tracker.panbrelloRandom * 1103515245u + 12345u;
        return static_cast<int>((tracker.panbrelloRandom >> 16) % 511) - 255;
    default: return vibratoWaveforms[0][position];
    }
}

// The phase of the tremor on this tick: heard or silent. S3M cycles through
// x + 1 heard and y + 1 silent ticks counted from the note; IT and XM count
// each phase down and turn to the other at its end, XM with one tick more of
// each and not on the row's first tick.
bool TremorHeard(TrackerVoice& tracker, uint8_t param)
{
    if (SongPlays(PLAY_TREMOR_CYCLE)) {
        const unsigned on = (param >> 4) + 1u, off = (param & 15u) + 1u;
        if (RowTick() == 0 && tracker.noteStarted) tracker.tremorCount = 0;
        const bool heard = tracker.tremorCount % (on + off) < on;
        tracker.tremorCount = static_cast<uint8_t>(tracker.tremorCount + 1);
        return heard;
    }
    const bool xm = SongPlays(PLAY_TREMOR_XM);
    if (xm && RowTick() == 0) return tracker.noteStarted || tracker.tremorHeard;
    unsigned on = param >> 4, off = param & 15u;
    if (xm) {
        ++on;
        ++off;
    }
    if (tracker.tremorCount == 0) {
        tracker.tremorHeard = !tracker.tremorHeard;
        tracker.tremorCount = static_cast<uint8_t>(tracker.tremorHeard ? (on ? on : 1) : (off ? off : 1));
    }
    tracker.tremorCount = static_cast<uint8_t>(tracker.tremorCount - 1);
    return tracker.tremorHeard;
}

// The retrigger's count, by format. IT and S3M count down the ticks to the
// next retrigger; a note starts the count afresh (on its own row the count is
// the interval), and a count that is not running makes IT retrigger at once,
// S3M start counting. XM counts up, a note of the retrigger's row counting its
// own tick, and other notes leave the count as it is.
bool RetriggerDue(TrackerVoice& tracker, unsigned interval)
{
    const bool noteTick = RowTick() == 0 && tracker.noteStarted;
    if (SongPlays(PLAY_RETRIGGER_XM)) {
        if (noteTick) tracker.retriggerCount = 1;
        const bool due = tracker.retriggerCount >= interval;
        if (due) tracker.retriggerCount = 0;
        tracker.retriggerCount = static_cast<uint8_t>(tracker.retriggerCount + 1);
        return due;
    }
    if (noteTick || (tracker.retriggerCount == 0 && !SongPlays(PLAY_RETRIGGER_AT_ONCE))) {
        tracker.retriggerCount = static_cast<uint8_t>(interval);
        return false;
    }
    if (tracker.retriggerCount != 0 && --tracker.retriggerCount != 0) return false;
    tracker.retriggerCount = static_cast<uint8_t>(interval);
    return true;
}

// A slide on the 0..255 pan of the wide panning slide: high nibble right, else
// low nibble left, a tick after the first.
void SlideWidePan(VoiceRecord* voice, uint8_t param)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t pan = LoadRelaxed(voice->pan);
    if (RowTick() == 0 || pan > 64) return;  // surround stays
    // Another command set the pan since: the slide goes on from there.
    if ((tracker.widePan * 64 + 127) / 255 != pan) tracker.widePan = static_cast<uint8_t>(pan < 64 ? pan * 4 : 255);
    const int step = (param >> 4) != 0 ? param >> 4 : -(param & 15);
    const int moved = tracker.widePan + step;
    tracker.widePan = static_cast<uint8_t>(moved < 0 ? 0 : moved > 255 ? 255 : moved);
    StoreRelaxed(voice->pan, static_cast<uint8_t>((tracker.widePan * 64 + 127) / 255));
}

}  // namespace

void TremorHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t param = Remembered(&tracker.tremorMemory, voice->effectParam);
    // The volume stays the note's own: the silent phase only mutes it.
    const bool heard = TremorHeard(tracker, param);
    voice->volume = heard ? voice->baseVolume : 0;
    tracker.tremorMuted = !heard;
}

void RetriggerSlideHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t param = RetriggerParam(tracker, voice->effectParam);
    unsigned interval = param & 15u;
    if (interval == 0) {
        if (SongPlays(PLAY_RETRIGGER_XM)) return;
        interval = 1;  // every tick
    }
    if (!RetriggerDue(tracker, interval)) return;
    voice->position = voice->sampleStart;
    voice->positionFraction = 0;
    voice->restarted = 1;
    voice->volume = static_cast<uint8_t>(RetriggerVolume(voice->volume, param >> 4));
    voice->baseVolume = voice->volume;
}

void ExtraFinePortamentoHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    const unsigned direction = voice->effectParam >> 4;
    if (direction != 1 && direction != 2) return;
    TrackerVoice& tracker = TrackerOf(voice);
    const unsigned amount = Remembered(&tracker.extraFineMemory[direction - 1], voice->effectParam & 15) * 4u;
    SetSlidPeriod(voice, direction == 1 ? PitchRaised(voice, amount) : PitchLowered(voice, amount));
}

// The pan envelope follows only where the volume envelope has a sustain point,
// as the format's tracker does it.
void EnvelopePositionHandler(VoiceRecord* voice)
{
    const uint8_t tick = voice->effectParam;
    ClearEffect(voice);
    const InstrumentExtras* extras = VoiceExtras(voice);
    if (extras == nullptr) return;
    StoreRelaxed(voice->volumeEnvelopeTick, uint16_t{tick});
    if (extras->volume.flags & XENV_SUSTAIN) StoreRelaxed(voice->panEnvelopeTick, uint16_t{tick});
}

void WidePanningSlideHandler(VoiceRecord* voice)
{
    SlideWidePan(voice, Remembered(&TrackerOf(voice).panSlideMemory, voice->effectParam));
}

// The XM volume column's slide: the same steps, with no memory.
void ColumnPanningSlideHandler(VoiceRecord* voice) { SlideWidePan(voice, voice->effectParam); }

void FinePanningSlideHandler(VoiceRecord* voice)
{
    const uint8_t pan = LoadRelaxed(voice->pan);
    if (RowTick() != 0 || pan > 64) return;
    StoreRelaxed(voice->pan, Clamped(pan + (voice->effectParam >> 4) - (voice->effectParam & 15), 64));
}

void PanbrelloHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    uint8_t params = tracker.panbrelloParams;
    if (voice->effectParam & 0x0F) params = static_cast<uint8_t>((params & 0xF0) | (voice->effectParam & 0x0F));
    if (voice->effectParam & 0xF0) params = static_cast<uint8_t>((params & 0x0F) | (voice->effectParam & 0xF0));
    tracker.panbrelloParams = params;
    const uint8_t pan = LoadRelaxed(voice->pan);
    if (pan > 64) return;
    if (tracker.panbrelloBase == NO_PANBRELLO || pan != tracker.panbrelloMade) tracker.panbrelloBase = pan;
    // The wave's top at depth y swings the pan by 2y, rounded to the nearest step.
    const int swing = 2 * PanbrelloWave(tracker) * (params & 15);
    const int offset = (swing + (swing < 0 ? -127 : 127)) / 255;
    const unsigned speed = params >> 4;
    const unsigned next = tracker.panbrelloPosition + ((tracker.panbrelloWaveform & 3) == 3 ? 1 : speed);
    tracker.panbrelloPosition = static_cast<uint8_t>((tracker.panbrelloWaveform & 3) == 3 && next >= speed ? 0 : next);
    tracker.panbrelloMade = Clamped(tracker.panbrelloBase + offset, 64);
    StoreRelaxed(voice->pan, tracker.panbrelloMade);
}

// A new wave starts from its beginning.
void PanbrelloWaveformHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    tracker.panbrelloWaveform = voice->effectParam & 3;
    tracker.panbrelloPosition = 0;
    ClearEffect(voice);
}

// Surround plays from the centre, whatever the pan was; turned off, the voice
// plays plainly where its pan stands.
void SurroundHandler(VoiceRecord* voice)
{
    const uint8_t pan = LoadRelaxed(voice->pan);
    StoreRelaxed(voice->pan, static_cast<uint8_t>(voice->effectParam ? PAN_SURROUND | 32 : pan & 0x7F));
    ClearEffect(voice);
}

// Asked for on each of the row's first ticks (a pattern delay's repeats too);
// the tick adds them up once its commands have run, whatever their channels' order.
void FinePatternDelayHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    PlayerState& player = engine.player;
    player.extraTicksAsked = Clamped(player.extraTicksAsked + (voice->effectParam & 15), 255);
}

void HighOffsetHandler(VoiceRecord* voice)
{
    TrackerOf(voice).highOffset = voice->effectParam & 15;
    ClearEffect(voice);
}

// The playing note takes the speed at once, its pitch slides and vibrato gone;
// the channel's next note plays at its sample's own speed again.
void FinetuneSpeedHandler(VoiceRecord* voice)
{
    static const uint16_t speeds[16] = {7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
                                        8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757};
    const uint32_t speed = speeds[voice->effectParam & 15];
    ClearEffect(voice);
    StoreRelaxed(voice->c4Speed, speed);
    if (engine.song.songFlags & SONG_AMIGA_PERIODS) {
        constexpr uint32_t AMIGA_C5_SPEED = 8363;
        voice->basePeriod = static_cast<uint16_t>(periodTable[voice->note < 120 ? voice->note : 119] * AMIGA_C5_SPEED / speed);
        TrackerOf(voice).periodHigh = 0;
    }
    voice->period = voice->basePeriod;
    UpdateStep(voice, voice->period);
}

void StartTrackerRow(VoiceRecord* voice)
{
    TrackerOf(voice).noteStarted = 0;
    StartFarRow(TrackerOf(voice));
}

bool TremorKeepsSilence(const VoiceRecord* voice)
{
    return SongPlays(PLAY_TREMOR_XM) && TrackerOf(voice).tremorMuted;
}

void StartTrackerNote(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    tracker.noteStarted = 1;
    tracker.tremorMuted = 0;
    if (!SongPlays(PLAY_RETRIGGER_XM)) tracker.retriggerCount = 0;
    StartFarNote(tracker);
}

void ResetTrackerCommands(TrackerVoice& tracker)
{
    tracker.noteStarted = 0;
    tracker.retriggerCount = tracker.retriggerMemory = 0;
    tracker.tremorCount = tracker.tremorMemory = tracker.tremorHeard = tracker.tremorMuted = 0;
    tracker.extraFineMemory[0] = tracker.extraFineMemory[1] = 0;
    tracker.panSlideMemory = 0;
    tracker.widePan = 128;
    tracker.panbrelloParams = tracker.panbrelloPosition = tracker.panbrelloWaveform = 0;
    tracker.panbrelloBase = NO_PANBRELLO;
    tracker.panbrelloMade = 0;
    tracker.panbrelloRandom = 1;
    tracker.highOffset = 0;
    tracker.periodHigh = 0;
    tracker.vibratoDepth = 0;
    ResetFarCommands(tracker);
}

}  // namespace tessel
