// Renders and releases meet on one field through read-modify-writes: whichever
// comes second in its order sees what the first did before it.
#include "core/render_gate.h"

#include <thread>

#include "core/atomics.h"

namespace tessel {

namespace {

constexpr uint32_t RENDER_RUNNING = 1;
// A publish bumps the count above bit 0; only the write matters, not the value.
constexpr uint32_t RELEASE_STEP = 2;
// Set while this thread renders: a call made from the stream callback has no
// render to wait for but its own.
thread_local bool renderingHere = false;

}  // namespace

void PublishToRenders()
{
    if (renderingHere)
        return;
    uint32_t& gate = engine.mixer.renderGate;
    if ((FetchAddAcqRel(gate, RELEASE_STEP) & RENDER_RUNNING) == 0)
        return;
    while (LoadAcquire(gate) & RENDER_RUNNING)
        std::this_thread::yield();
}

void EnterRender()
{
    renderingHere = true;
    FetchOrAcqRel(engine.mixer.renderGate, RENDER_RUNNING);
}

void LeaveRender()
{
    FetchAndRelease(engine.mixer.renderGate, ~RENDER_RUNNING);
    renderingHere = false;
}

bool InsideRender()
{
    return renderingHere;
}

void StopVoicesAndWait(bool (*stops)(const VoiceRecord& voice, unsigned slot, const void* context),
                       const void* context)
{
    for (int round = 0; round < 2; ++round) {
        for (unsigned slot = 0; slot < VOICE_COUNT; ++slot) {
            VoiceRecord& voice = engine.voices[slot];
            if (stops(voice, slot, context))
                StoreRelease(voice.active, 0);
        }
        PublishToRenders();
    }
}

}  // namespace tessel
