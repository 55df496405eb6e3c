// Playback for the stand-in test library, through the engine: a bank's sounds
// one after the other on an effect voice, or a music module.
#pragma once

namespace qsxtest {

// With `silent` the engine renders into nothing, as fast as it goes; otherwise
// it plays on the audio device. Each answers 1 when everything was played, 0
// after printing why not.
int PlayBankSounds(unsigned char* bank, const char* fileName, bool silent);
int PlayMusicModule(const unsigned char* data, long length, const char* fileName, bool silent);

// Opens and closes the audio device once: 1 when it answers.
int CheckAudioDevice();

}  // namespace qsxtest
