// Global and channel volume commands of the tracker profile. The song's global
// volume lives apart from the application's music volume; the mix multiplies
// the two with the channel's volume.
#include "sequencer/tracker_effects.h"

#include <cstring>

#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_filters.h"

namespace tessel {

int VolumeSlideChange(uint8_t param, uint8_t tick)
{
    const int up = param >> 4, down = param & 15;
    if (down == 0) return tick != 0 ? up : 0;
    if (up == 0) return tick != 0 ? -down : 0;
    if (down == 15) return tick == 0 ? up : 0;
    if (up == 15) return tick == 0 ? -down : 0;
    return 0;  // both nibbles: no slide of either kind
}

uint8_t Remembered(uint8_t* memory, uint8_t param)
{
    if (param != 0) *memory = param;
    return *memory;
}

uint8_t Clamped(int value, int top)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > top ? top : value);
}

namespace {

// Songs whose global volume counts to 64 take their commands at double steps.
int GlobalUnit() { return SongPlays(PLAY_GLOBAL_VOLUME_64) ? 2 : 1; }

}  // namespace

void SetGlobalVolumeHandler(VoiceRecord* voice)
{
    StoreRelaxed(engine.trackerSong.globalVolume, Clamped(voice->effectParam * GlobalUnit(), 128));
    ClearEffect(voice);
}

void GlobalVolumeSlideHandler(VoiceRecord* voice)
{
    const uint8_t param = Remembered(&TrackerOf(voice).globalSlideMemory, voice->effectParam);
    const int change = VolumeSlideChange(param, RowTick()) * GlobalUnit();
    StoreRelaxed(engine.trackerSong.globalVolume, Clamped(engine.trackerSong.globalVolume + change, 128));
}

void SetChannelVolumeHandler(VoiceRecord* voice)
{
    // Values past 64 are not a volume; the channel keeps its own.
    if (voice->effectParam <= 64) StoreRelaxed(TrackerOf(voice).channelVolume, voice->effectParam);
    ClearEffect(voice);
}

void ChannelVolumeSlideHandler(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t param = Remembered(&tracker.channelSlideMemory, voice->effectParam);
    StoreRelaxed(tracker.channelVolume, Clamped(tracker.channelVolume + VolumeSlideChange(param, RowTick()), 64));
}

void ResetTrackerSong()
{
    // The fade step reads the volumes on the output's thread, song or none.
    TrackerSong& song = engine.trackerSong;
    song.initialGlobalVolume = 128;
    StoreRelaxed(song.globalVolume, uint8_t{128});
    StoreRelaxed(song.mixLevel, uint8_t{64});
    song.itOldEffects = 0;
    song.farVibratoDepth = 0;
    StoreRelaxed(song.lastEntryPlaying, uint8_t{0});
    ResetVoiceFilters();
    std::memset(song.channelVolume, 64, sizeof song.channelVolume);
    for (TrackerVoice& tracker : engine.trackerVoices) {
        StoreRelaxed(tracker.channelVolume, uint8_t{64});
        tracker.globalSlideMemory = 0;
        tracker.channelSlideMemory = 0;
        tracker.pastChannel = 0;
        ResetTrackerCommands(tracker);
        // Kept over jumps back and restarts, as the trackers keep them.
        std::memset(tracker.slideMemory, 0, sizeof tracker.slideMemory);
        tracker.notePan = NO_NOTE_PAN;
    }
}

void StartTrackerVolumes()
{
    TrackerSong& song = engine.trackerSong;
    StoreRelaxed(song.globalVolume, song.initialGlobalVolume);
    song.farVibratoDepth = 0;
    const unsigned channels = MusicChannelCount();
    for (unsigned c = 0; c < channels; ++c) {
        TrackerVoice& tracker = TrackerOf(MusicVoice(c));
        StoreRelaxed(tracker.channelVolume, song.channelVolume[c]);
        tracker.globalSlideMemory = 0;
        tracker.channelSlideMemory = 0;
        ResetTrackerCommands(tracker);
    }
}

MusicVolume TickMusicVolume(unsigned musicVolume)
{
    const uint32_t level = SongPlays(PLAY_MIX_LEVEL) ? LoadRelaxed(engine.trackerSong.mixLevel) : 64;
    return {SongPlays(PLAY_SONG_VOLUMES), static_cast<uint8_t>(musicVolume / 2),
            uint32_t{musicVolume} * LoadRelaxed(engine.trackerSong.globalVolume) * level};
}

}  // namespace tessel
