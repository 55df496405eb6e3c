// Amiga-period slides past the period's 16 bits: the trackers keep their
// periods wider than the voice record's, so a long slide down goes on being
// heard where a 16-bit period would have stopped.
#include <algorithm>

#include "formats/playback.h"
#include "sequencer/effects_common.h"
#include "sequencer/tracker_effects.h"

namespace tessel {
namespace {

// The ceiling of a song whose format sets none below what 16 bits hold.
constexpr uint16_t SIXTEEN_BIT_CEILING = 65280;
constexpr uint64_t AMIGA_FREQUENCY_PERIOD = 57269824;  // 6848 * 8363

// IT keeps a pitch as its sample rate in whole hertz: the period of the whole
// rate a slid period stands for, which falls faster the lower it goes, and a
// rate below 1 Hz leaves the sample standing still.
uint32_t WholeHertzPeriod(uint64_t period)
{
    const uint64_t rate = AMIGA_FREQUENCY_PERIOD / period;
    return rate == 0 ? UINT32_MAX : static_cast<uint32_t>(AMIGA_FREQUENCY_PERIOD / rate);
}

bool SlidesPastSixteenBits()
{
    return SongPlays(PLAY_WIDE_PERIODS) && (engine.song.songFlags & SONG_AMIGA_PERIODS) &&
           engine.song.maxPeriod == SIXTEEN_BIT_CEILING;
}

}  // namespace

uint32_t WidePeriod(const VoiceRecord* voice)
{
    return uint32_t{TrackerOf(voice).periodHigh} << 16 | voice->period;
}

uint32_t PitchRaised(const VoiceRecord* voice, unsigned amount)
{
    const uint32_t period = WidePeriod(voice);
    if (period <= 0xFFFF) return SlideDown(voice->period, engine.song.minPeriod, amount);
    return amount < period ? period - amount : 0;
}

uint32_t PitchLowered(const VoiceRecord* voice, unsigned amount)
{
    if (!SlidesPastSixteenBits()) return SlideUp(voice->period, engine.song.maxPeriod, amount);
    const uint64_t period = uint64_t{WidePeriod(voice)} + amount;
    // As the reference player renders them: S3M stops at 0x1FFFF, an XM period
    // wraps round at 18 bits (16 of its own units), and IT's goes on until the
    // sample stands still.
    switch (engine.playback.sourceFormat) {
    case SOURCE_S3M: return static_cast<uint32_t>(std::min<uint64_t>(period, 0x1FFFF));
    case SOURCE_XM: return static_cast<uint32_t>(period & 0x3FFFF);
    default: return period <= 0xFFFF ? static_cast<uint32_t>(period) : WholeHertzPeriod(period);
    }
}

}  // namespace tessel
