// FAR's own commands, as the reference player plays them. It splits every row
// into 6 ticks whatever the tempo and acts on the 5 after the first, where a
// row here lasts as many ticks as the tempo: what it does over a row is spread
// over this row's ticks. Its pitch moves count Amiga periods.
#include <cmath>
#include <numbers>

#include "sequencer/effects_common.h"
#include "sequencer/far_commands.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_effects.h"

namespace tessel {
namespace {

constexpr unsigned REFERENCE_TICKS = 6;
constexpr unsigned PHASE_CYCLE = 64 * 64;  // the wave's 64 steps, in 1/64 of a step

unsigned RowTicks() { return engine.player.speed ? engine.player.speed : 1u; }

// The part of `total` that falls on this tick, when the row plays it evenly
// over its ticks after the first (all on the first of a row of one tick).
int TickShare(int total)
{
    const unsigned ticks = RowTicks(), tick = RowTick();
    if (ticks == 1) return total;
    if (tick == 0 || tick >= ticks) return 0;
    return total * int(tick) / int(ticks - 1) - total * int(tick - 1) / int(ticks - 1);
}

}  // namespace

// The slide goes on through the rows after it until it reaches the note, a
// note starts, or a portamento of 0 stops it.
void FarTonePortamentoHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    if (voice->effectParam & FAR_CARRIED) {
        if (tracker.farPortamento == 0) return ClearEffect(voice);
    } else {
        tracker.farPortamento = voice->effectParam & 15;
        if (tracker.secondCommand == FarTonePortamento) tracker.secondCommand = tracker.secondParam = 0;
    }
    const int amount = TickShare(int(REFERENCE_TICKS - 1) * tracker.farPortamento);
    if (amount == 0 || voice->portaTarget == 0) return;
    const double now = AmigaPeriodOf(voice, voice->period);
    const double target = AmigaPeriodOf(voice, voice->portaTarget);
    if (std::fabs(target - now) <= amount) {
        SetSlidPeriod(voice, voice->portaTarget);
        tracker.farPortamento = 0;
        ClearEffect(voice);
        return;
    }
    SetSlidPeriod(voice, LinearPeriodOf(voice, target > now ? now + amount : now - amount));
}

// The reference reads the wave at the row's phase on its ticks 0 and 1, and
// moves it on by the speed after each of its ticks 1..5: the phase of this
// tick is that of the same moment of the row, and the row's whole move is
// made after its last tick. The wave is a sine of 255 times depth/128 Amiga
// periods, the period raised first.
void FarVibratoHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t param = voice->effectParam;
    if (param & FAR_CARRIED) {
        if (!tracker.farVibratoSustained) return ClearEffect(voice);  // a note stopped it
    } else if (RowTick() == 0) {
        // The command takes the song's depth as it stands then, and a sustained
        // vibrato goes on through the plain ones after it too.
        if (param & 15) tracker.farVibratoSpeed = param & 15;
        tracker.farVibratoDepth = engine.trackerSong.farVibratoDepth;
        if (param & FAR_VIBRATO_SUSTAINED) tracker.farVibratoSustained = 1;
        // This row's own vibrato plays in place of the one carried on.
        if (tracker.secondCommand == FarVibrato) tracker.secondCommand = tracker.secondParam = 0;
    }
    // A sustained vibrato of depth 0 holds its wave where it stands; a plain
    // one moves it on all the same.
    if ((param & (FAR_CARRIED | FAR_VIBRATO_SUSTAINED)) && tracker.farVibratoDepth == 0) return;
    const unsigned ticks = RowTicks(), tick = RowTick(), speed = tracker.farVibratoSpeed;
    const unsigned reference = tick * REFERENCE_TICKS;  // this tick's moment in the reference's ticks, times `ticks`
    const unsigned ahead = reference > ticks ? (reference - ticks) * speed * 64 / ticks : 0;
    const unsigned phase = (tracker.farVibratoPhase + ahead) % PHASE_CYCLE;
    const double wave = 255.0 * std::sin(2.0 * std::numbers::pi * phase / PHASE_CYCLE);
    const int periods = static_cast<int>(wave * tracker.farVibratoDepth / 128.0);
    voice->period = LinearPeriodOf(voice, AmigaPeriodOf(voice, voice->basePeriod) + periods);
    UpdateStep(voice, voice->period);
    if (tick + 1 >= ticks)
        tracker.farVibratoPhase = static_cast<uint16_t>((tracker.farVibratoPhase + (REFERENCE_TICKS - 1) * speed * 64) % PHASE_CYCLE);
}

// One depth for the song's every channel, as the reference plays it: each
// vibrato command after takes it.
void FarVibratoDepthHandler(VoiceRecord* voice)
{
    engine.trackerSong.farVibratoDepth = voice->effectParam & 15;
    ClearEffect(voice);
}

// The volume kept in quarters of a step follows the voice's own whenever
// something else (a note, the volume column) has set that.
void FarVolumeSlideHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    TrackerVoice& tracker = TrackerOf(voice);
    const bool up = (voice->effectParam >> 4) == 1;
    const uint8_t amount = Remembered(&tracker.farVolumeMemory[up ? 0 : 1], voice->effectParam & 15);
    if ((tracker.farVolume >> 2) != voice->volume) tracker.farVolume = static_cast<uint16_t>(voice->volume << 2);
    const int quarters = tracker.farVolume + (up ? amount : -amount);
    tracker.farVolume = static_cast<uint16_t>(quarters < 0 ? 0 : quarters > 256 ? 256 : quarters);
    voice->volume = static_cast<uint8_t>(tracker.farVolume >> 2);
    voice->baseVolume = voice->volume;
    ClearEffect(voice);
}

void ResetFarCommands(TrackerVoice& tracker)
{
    tracker.farPortamento = 0;
    tracker.farVolume = 0;
    tracker.farVolumeMemory[0] = tracker.farVolumeMemory[1] = 0;
    tracker.farVibratoDepth = tracker.farVibratoSpeed = tracker.farVibratoSustained = 0;
    tracker.farVibratoPhase = 0;
}

void StartFarRow(TrackerVoice& tracker)
{
    if (tracker.farPortamento == 0 && tracker.farVibratoSustained == 0) return;
    tracker.secondCommand = tracker.farPortamento ? FarTonePortamento : FarVibrato;
    tracker.secondParam = FAR_CARRIED;
}

void StartFarNote(TrackerVoice& tracker)
{
    tracker.farPortamento = 0;
    tracker.farVibratoSustained = 0;
    tracker.farVibratoPhase = 0;
}

}  // namespace tessel
