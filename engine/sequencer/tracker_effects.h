// The tracker profile's commands beyond the original sixteen: global and channel
// volumes, and what the music voices' group volume makes of them.
#pragma once

#include "tessel/engine.h"

namespace tessel {

inline TrackerVoice& TrackerOf(const VoiceRecord* voice)
{
    return engine.trackerVoices[voice - engine.voices];
}

void SetGlobalVolumeHandler(VoiceRecord* voice);
void GlobalVolumeSlideHandler(VoiceRecord* voice);
void SetChannelVolumeHandler(VoiceRecord* voice);
void ChannelVolumeSlideHandler(VoiceRecord* voice);

// The change a volume slide's parameter makes on this tick of its row.
int VolumeSlideChange(uint8_t param, uint8_t tick);

// Full volumes and no memories: the values of a song that sets none.
void ResetTrackerSong();
// The song's start: the global volume and each channel's volume as the file gives them.
void StartTrackerVolumes();

// The group volume (0..64) of a music voice under a music volume of 0..128.
uint8_t MusicGroupVolume(const VoiceRecord& voice, unsigned musicVolume);

}  // namespace tessel
