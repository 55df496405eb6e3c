// The music and effects volumes and their per-tick fades.
#include "core/atomics.h"
#include "sequencer/passes.h"
#include "tessel/engine.h"

namespace tessel {
namespace {

// A step above 128 would not fit the signed step once negated; 128 already
// covers the whole range in one tick, so larger steps are taken as 128.
int SetVolumeFade(uint8_t& volume, int8_t& step, uint8_t& target, uint32_t newTarget,
                  uint32_t newStep)
{
    newTarget &= 0xFF;
    newStep &= 0xFF;
    if (newTarget > 128) return ERR_BAD_ARGUMENT;
    uint8_t current = LoadRelaxed(volume);
    if (newTarget == current) return ENGINE_OK;
    if (newStep > 128) newStep = 128;
    int signedStep = newTarget < current ? -static_cast<int>(newStep) : static_cast<int>(newStep);
    if (newStep == 0) {
        StoreRelaxed(step, 0);
        StoreRelaxed(target, newTarget);
        StoreRelaxed(volume, newTarget);
        return ENGINE_OK;
    }
    // The step first, then the target: the tick reads them in that order.
    StoreRelaxed(step, static_cast<int8_t>(signedStep));
    StoreRelaxed(target, newTarget);
    return ENGINE_OK;
}

// Each tick moves the volume by the step, but never past the target; the change
// made is stored back as the step, so the fade rests with step 0 on its target.
void StepVolume(uint8_t& volume, int8_t& step, uint8_t& target)
{
    int current = LoadRelaxed(volume);
    int goal = LoadRelaxed(target);
    int8_t stepNow = LoadRelaxed(step);
    int d = goal - current;
    int change;
    if (goal >= current) {
        unsigned up = static_cast<uint8_t>(stepNow);
        change = static_cast<unsigned>(d) < up ? d : static_cast<int>(up);
    } else {
        change = d > stepNow ? d : stepNow;
    }
    StoreRelaxed(volume, static_cast<uint8_t>(current + change));
    StoreRelaxed(step, static_cast<int8_t>(change));
}

}  // namespace

int SetMusicVolume(uint32_t target, uint32_t step)
{
    return SetVolumeFade(engine.song.globalVolume, engine.musicVolumeStep,
                         engine.musicVolumeTarget, target, step);
}

int SetEffectsVolume(uint32_t target, uint32_t step)
{
    return SetVolumeFade(engine.effectsVolume, engine.effectsVolumeStep,
                         engine.effectsVolumeTarget, target, step);
}

void RunFadeStep()
{
    StepVolume(engine.song.globalVolume, engine.musicVolumeStep, engine.musicVolumeTarget);
    StepVolume(engine.effectsVolume, engine.effectsVolumeStep, engine.effectsVolumeTarget);
    uint8_t music = LoadRelaxed(engine.song.globalVolume) / 2;
    uint8_t effects = LoadRelaxed(engine.effectsVolume) / 2;
    for (VoiceRecord& voice : engine.voices)
        StoreRelaxed(voice.groupVolume, LoadRelaxed(voice.ownerStamp) == OWNER_MUSIC ? music : effects);
}

}  // namespace tessel
