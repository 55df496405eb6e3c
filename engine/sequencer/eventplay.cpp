// Event mode: timed event blocks from the order list or from the stream callback.
#include "core/atomics.h"
#include "core/timing.h"
#include "sequencer/events.h"
#include "sequencer/sequencer.h"

namespace tessel {

namespace {

constexpr uint8_t BLOCK_RUNNING = 63;  // lastRow while an event block plays

void ProcessControl(VoiceRecord* voice, uint8_t code, const uint8_t* argument)
{
    PlayerState& player = engine.player;
    switch (code) {
    case EventSetInstrument:
        voice->instrument = argument[0];
        break;
    case EventSetPan:
        StoreRelaxed(voice->pan, argument[0]);
        break;
    case EventSetVolume:
        voice->volume = argument[0];
        break;
    case EventPitchOffset: {
        // A bend relative to the note: the periods themselves stay.
        int16_t offset = static_cast<int16_t>(argument[0] | (argument[1] << 8));
        UpdateStep(voice, static_cast<uint16_t>(voice->basePeriod + offset));
        break;
    }
    case EventSetSpeed:
        player.speed = argument[0];
        engine.samplesPerTick = TickLength(engine.mixRate, player.tempo, player.speed, false);
        break;
    case EventSetTempo:
        player.tempo = argument[0];
        engine.samplesPerTick = TickLength(engine.mixRate, player.tempo, player.speed, false);
        break;
    default:  // EventNoAction, and codes with no meaning
        break;
    }
}

void ProcessNote(VoiceRecord* voice, uint8_t note, uint8_t volume)
{
    voice->note = KEY_OFF;
    if (note >= 128) return;
    voice->note = static_cast<uint8_t>((note - 12) & 127);
    StoreRelease(voice->active, 0);
    if (voice->instrument >= 128 || engine.song.instrumentTable[voice->instrument] == nullptr)
        return;
    TriggerSample(voice, TRIGGER_EVENT);
    voice->volume = volume;
    voice->baseVolume = volume;
}

// Plays the event at p and returns the position after it.
const uint8_t* ProcessEvent(const uint8_t* p)
{
    uint8_t lead = p[0];
    const uint8_t* body = p + EventBodyOffset(lead);
    unsigned channel = lead & 63u;
    VoiceRecord* voice = channel < MusicChannelCount() ? MusicVoice(channel) : nullptr;
    if (lead & EVENT_CONTROL) {
        if (voice != nullptr) ProcessControl(voice, body[0], body + 1);
    } else if (voice != nullptr) {
        ProcessNote(voice, body[0], body[1]);
    }
    return p + EventLength(p);
}

uint16_t Delay(const uint8_t* p) { return static_cast<uint16_t>(p[1] | (p[2] << 8)); }

}  // namespace

void ReadEventGroup()
{
    PlayerState& player = engine.player;
    uint16_t ticks = player.eventTicks;
    const uint8_t* p = player.readPosition;
    if (p == nullptr) {
        // An order without a block ends at once.
        player.lastRow = 0;
    } else if ((p[0] & EVENT_DELAY) && Delay(p) == 0) {
        player.lastRow = 0;
    } else if (!(p[0] & EVENT_DELAY) || Delay(p) == ticks) {
        do {
            p = ProcessEvent(p);
        } while (!(p[0] & EVENT_DELAY));
        if (Delay(p) == 0) player.lastRow = 0;
        ticks = 0;
    }
    player.readPosition = p;
    player.eventTicks = static_cast<uint16_t>(ticks + 1);
}

void RunEventStep()
{
    PlayerState& player = engine.player;
    if (player.lastRow == BLOCK_RUNNING) {
        ReadEventGroup();
        return;
    }
    player.eventTicks = 0;
    StreamCallback callback = LoadAcquire(engine.streamCallback);
    void* block = callback != nullptr ? callback(nullptr, nullptr, 0) : nullptr;
    if (block != nullptr) {
        // The application's block plays; the order list stands still.
        player.lastRow = BLOCK_RUNNING;
        player.readPosition = static_cast<const uint8_t*>(block);
    } else if (!NextOrder()) {
        return;
    }
    ReadEventGroup();
}

}  // namespace tessel
