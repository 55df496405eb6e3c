// NoteToPeriod and UpdateStep: the only way from notes to periods and from
// periods to the mixer's step.
#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/pitch.h"
#include "sequencer/tracker_effects.h"
#include "tessel/engine.h"

namespace tessel {
namespace {

constexpr uint32_t AMIGA_C5_SPEED = 8363;
constexpr uint32_t AMIGA_FREQUENCY_PERIOD = 57269824;  // 6848 * 8363
constexpr uint32_t PAL_FREQUENCY_PERIOD = 56750320;     // 16 * 3546895

}  // namespace

SampleRecord* SampleForNote(const VoiceRecord* voice, unsigned note, unsigned* index)
{
    // Key-off and other values past note 119 end here too, so sampleMap is indexed only with
    // 0..119.
    if (voice->instrument >= 128 || note > 119) return nullptr;
    InstrumentRecord* instrument = engine.song.instrumentTable[voice->instrument];
    if (!instrument) return nullptr;
    unsigned number = instrument->sampleMap[note];
    // A map entry at or past the sample count means the note has no sample; *index is then left
    // unwritten.
    if (number >= instrument->sampleCount) return nullptr;
    if (index) *index = number;
    return InstrumentSample(instrument, number);
}

uint16_t NoteToPeriod(VoiceRecord* voice, unsigned note)
{
    if (note > 119) note = 119;
    // Linear periods fall 256 per semitone, 3072 per octave: note 0 gives 30720, note 119 gives
    // 256, so none reaches 0.
    if (!(engine.song.songFlags & SONG_AMIGA_PERIODS))
        return static_cast<uint16_t>(30720 - 256 * note);
    uint32_t period = periodTable[note];
    if (SongPlays(PLAY_MOD_PERIODS) && note >= MOD_FIRST_NOTE && note < MOD_FIRST_NOTE + 60)
        period = modNotePeriods[note - MOD_FIRST_NOTE] * 16u;
    SampleRecord* sample = SampleForNote(voice, note);
    if (!sample) return static_cast<uint16_t>(period);
    // Written back to the sample itself, before the division below that a zero rate would break.
    if (sample->c5Speed == 0) sample->c5Speed = AMIGA_C5_SPEED;
    const uint32_t half = SongPlays(PLAY_ROUNDED_PERIODS) ? sample->c5Speed / 2 : 0;
    // A higher sample rate shortens the period: at 16726 Hz it is half the table's. Adding half
    // the divisor rounds to nearest instead of down.
    return static_cast<uint16_t>((uint64_t{period} * AMIGA_C5_SPEED + half) / sample->c5Speed);
}

void UpdateStep(VoiceRecord* voice, uint32_t period)
{
    // Derived periods (vibrato, arpeggio) carry the base period's bits past 16.
    period &= 0xFFFF;
    if (SongPlays(PLAY_WIDE_PERIODS)) period |= uint32_t{TrackerOf(voice).periodHigh} << 16;
    uint32_t rate = engine.mixRate;
    // The voice keeps its last step, and neither division below meets a zero.
    if (period == 0 || rate == 0) return;
    // The frequency as a fraction.
    uint64_t dividend, divisor;
    if (engine.song.songFlags & SONG_AMIGA_PERIODS) {
        dividend = SongPlays(PLAY_PAL_CLOCK) ? PAL_FREQUENCY_PERIOD : AMIGA_FREQUENCY_PERIOD;
        divisor = period;
    } else {
        // Period 15360 (note 60) is octave 5, rest 0: c4Speed << 15 over 32768 gives c4Speed
        // itself.
        uint32_t octave = period / 3072;
        uint32_t rest = period % 3072;
        // Quarters rounded to nearest, halves up: rest 3071 gives 768, the table's last entry.
        uint32_t index = rest / 4 + ((rest >> 1) & 1);
        uint64_t speed = LoadRelaxed(voice->c4Speed);
        // Octave 21 starts at period 64512, within 16 bits, where the shift would turn negative;
        // halving carries the series on.
        dividend = octave <= 20 ? speed << (20 - octave) : speed / 2;
        divisor = linearTable[index];
    }
    if (SongPlays(PLAY_FINE_PITCH)) {
        // The step of the frequency itself, not of its whole hertz.
        const uint64_t scaled = dividend / divisor * 65536 + dividend % divisor * 65536 / divisor;
        const uint64_t step = scaled / rate;
        StoreRelaxed(voice->stepInteger, static_cast<uint8_t>(step >> 16));
        StoreRelaxed(voice->stepFraction, static_cast<uint16_t>(step));
        return;
    }
    const auto frequency = static_cast<uint32_t>(dividend / divisor);
    // At a mix rate of 44100, 66150 Hz gives 1 and 32768, one and a half samples per frame.
    StoreRelaxed(voice->stepInteger, static_cast<uint8_t>(frequency / rate));
    StoreRelaxed(voice->stepFraction,
                 static_cast<uint16_t>(uint64_t{frequency % rate} * 65536 / rate));
}

}  // namespace tessel
