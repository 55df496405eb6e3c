// The tracker profile's mix level: how much of the output one voice at full
// volume takes, as each format's trackers mix. Songs whose file stores a mixing
// volume play at it; MODs, whose trackers made room for more channels by
// turning each down, by their channel count; files of the other formats at the
// mixing volume their trackers start a song with.
#include "formats/loader.h"
#include "formats/playback.h"

namespace tessel {
namespace {

constexpr unsigned FULL_LEVEL = 64;
// The level a song of the trackers with a mixing volume starts at.
constexpr unsigned DEFAULT_LEVEL = 48;

}  // namespace

void SetMixLevel(unsigned level)
{
    if (!SongPlays(PLAY_MIX_LEVEL)) return;
    // The tick reads it on the output's thread, which may be mixing effect voices.
    StoreRelaxed(engine.trackerSong.mixLevel,
                 static_cast<uint8_t>(level < FULL_LEVEL ? level : FULL_LEVEL));
    CurrentLoad().levelGiven = true;
}

unsigned ChannelShareLevel(unsigned channels)
{
    // Four channels play at full level; each one more up to eight takes its
    // share of the same output, and more than eight play as eight.
    const unsigned counted = channels < 4 ? 4 : channels > 8 ? 8 : channels;
    return (4 * FULL_LEVEL + counted / 2) / counted;
}

void FinishMixLevel(uint8_t loadedFrom)
{
    if (CurrentLoad().levelGiven || loadedFrom == SOURCE_AM || !SongPlays(PLAY_MIX_LEVEL)) return;
    const uint8_t source = engine.playback.sourceFormat;
    StoreRelaxed(engine.trackerSong.mixLevel,
                 static_cast<uint8_t>(source == SOURCE_XM || source == SOURCE_MOD ? FULL_LEVEL : DEFAULT_LEVEL));
}

}  // namespace tessel
