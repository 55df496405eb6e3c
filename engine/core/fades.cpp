// The music and effects volumes and their per-tick fades.
//
// A volume, its step and its target change together. The calls run on the
// application's thread while the tick's fade step runs on the output's, so
// each side takes the volume's claim before it touches the three fields:
// neither ever works from half of the other's change. The tick never waits:
// finding the claim taken, it leaves the fade to the next tick. A call waits
// only for the few loads and stores a tick makes under it.
#include <atomic>
#include <thread>

#include "core/atomics.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/passes.h"
#include "sequencer/tracker_effects.h"
#include "tessel/engine.h"

namespace tessel {
namespace {

struct Fade {
    uint8_t& volume;
    int8_t& step;
    uint8_t& target;
    std::atomic<bool>& claim;
};

std::atomic<bool> musicClaim{false};
std::atomic<bool> effectsClaim{false};

Fade MusicFade()
{
    return {engine.song.globalVolume, engine.musicVolumeStep, engine.musicVolumeTarget, musicClaim};
}

Fade EffectsFade()
{
    return {engine.effectsVolume, engine.effectsVolumeStep, engine.effectsVolumeTarget, effectsClaim};
}

// A target equal to the volume ends any fade under way, so the volume stays
// where it was asked to be. A step above 128 would not fit the signed step once
// negated; 128 already covers the whole range in one tick, so larger steps are
// taken as 128.
int SetVolumeFade(const Fade& fade, uint32_t newTarget, uint32_t newStep)
{
    newTarget &= 0xFF;
    newStep &= 0xFF;
    if (newTarget > 128) return ERR_BAD_ARGUMENT;
    if (newStep > 128) newStep = 128;
    while (fade.claim.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    uint8_t current = LoadRelaxed(fade.volume);
    if (newStep == 0 || newTarget == current) {
        StoreRelaxed(fade.step, 0);
        StoreRelaxed(fade.target, newTarget);
        StoreRelaxed(fade.volume, newTarget);
    } else {
        int signedStep = newTarget < current ? -static_cast<int>(newStep) : static_cast<int>(newStep);
        StoreRelaxed(fade.step, static_cast<int8_t>(signedStep));
        StoreRelaxed(fade.target, newTarget);
    }
    fade.claim.store(false, std::memory_order_release);
    return ENGINE_OK;
}

// Each tick moves the volume by the step, but never past the target; the change
// made is stored back as the step, so the fade rests with step 0 on its target.
// The direction comes from the target, so a volume set under a fade (a song's
// own, by its loader) still ends on it. Nothing is stored when nothing changes.
void StepVolume(const Fade& fade)
{
    if (fade.claim.exchange(true, std::memory_order_acquire)) return;
    int current = LoadRelaxed(fade.volume);
    int goal = LoadRelaxed(fade.target);
    const int8_t step = LoadRelaxed(fade.step);
    const int size = step < 0 ? -step : step;
    const int d = goal - current;
    const int change = d >= 0 ? (d < size ? d : size) : (d > -size ? d : -size);
    if (change != 0) StoreRelaxed(fade.volume, static_cast<uint8_t>(current + change));
    if (static_cast<int8_t>(change) != step) StoreRelaxed(fade.step, static_cast<int8_t>(change));
    fade.claim.store(false, std::memory_order_release);
}

}  // namespace

int SetMusicVolume(uint32_t target, uint32_t step)
{
    return SetVolumeFade(MusicFade(), target, step);
}

int SetEffectsVolume(uint32_t target, uint32_t step)
{
    return SetVolumeFade(EffectsFade(), target, step);
}

void StepVolumeFades()
{
    StepVolume(MusicFade());
    StepVolume(EffectsFade());
}

// Only the slots the mixer may take are refreshed: the effect voices and the
// channels every tick, the notes past the channels while they sound. A note
// starts within a tick, before this step, so none is mixed with a gain older
// than its tick.
void RunFadeStep()
{
    StepVolumeFades();
    const MusicVolume music = TickMusicVolume(LoadRelaxed(engine.song.globalVolume));
    const uint8_t effects = LoadRelaxed(engine.effectsVolume) / 2;
    const unsigned count = SongVoiceSlots();
    const unsigned past = PastVoicesStart();
    for (unsigned slot = 0; slot < count; ++slot) {
        VoiceRecord& voice = engine.voices[slot];
        if (slot >= past && LoadRelaxed(voice.active) == 0) continue;
        const bool isMusic = LoadRelaxed(voice.ownerStamp) == OWNER_MUSIC;
        StoreRelaxed(voice.groupVolume, isMusic ? MusicGroupVolume(music, slot) : effects);
        StoreRelaxed(engine.trackerVoices[slot].groupGain,
                     isMusic ? MusicGroupGain(music, slot) : static_cast<uint16_t>(effects * 256u));
    }
}

}  // namespace tessel
