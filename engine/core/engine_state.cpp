// The engine's one state object, its start-up and shut-down, and the version query.
#include <cstdlib>
#include <cstring>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "core/stream.h"
#include "sequencer/tracker_effects.h"
#include "cpu/cpu.h"
#include "audio/direct_sound.h"
#include "tessel/engine.h"

namespace tessel {
namespace {

// Characters 23..26 ("00b,") become "MMX!" on a processor with MMX.
char versionBanner[] = "TESSEL Music System v4.00b, (c) Lumenward. All rights reserved.";
constexpr size_t BANNER_PATCH_AT = 23;

void* NoStreamRequest(VoiceRecord*, void*, uint32_t)
{
    return nullptr;
}

void ClearVoice(VoiceRecord* voice)
{
    std::memset(static_cast<void*>(voice), 0, sizeof *voice);
    voice->instrument = NO_INSTRUMENT;
    voice->note = KEY_OFF;
}

uint8_t* AllocateWorkBuffer(uint32_t size)
{
    return static_cast<uint8_t*>(std::calloc(size, 1));
}

void FreeWorkBuffers()
{
    uint8_t** buffers[] = {&engine.ringBuffer, &engine.echoRoutineArea, &engine.mixRoutineArea,
                           &engine.mixBuffer, &engine.tables};
    for (uint8_t** buffer : buffers) {
        std::free(*buffer);
        *buffer = nullptr;
    }
}

}  // namespace

// Zero-filled apart from the fields that hold their defaults before InitEngine:
// the stream hooks, the default callback, the banner and the playback profile.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
EngineState engine = {
    .mixRate = 22050,
    .mixOptions = MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE,
    .playbackProfile = PROFILE_TRACKER,
    .samplesPerTick = 229,
    .streamCallback = NoStreamRequest,
    .hooks = defaultStreamHooks,
    .versionBanner = versionBanner,
};
#pragma GCC diagnostic pop

int ResetEngineState()
{
    if (LoadRelaxed(engine.outputRunning) == 1) return ERR_BUSY;

    bool mmx = platform::CpuHasMmx();
    engine.mmxPresent = mmx ? 1 : 0;
    std::memcpy(versionBanner + BANNER_PATCH_AT, mmx ? "MMX!" : "00b,", 4);

    engine.mixOptions = MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE;
    for (VoiceRecord& voice : engine.voices) ClearVoice(&voice);
    for (VoiceRecord& note : engine.fadingNotes) ClearVoice(&note);
    std::memset(static_cast<void*>(&engine.song), 0, sizeof engine.song);
    std::memset(static_cast<void*>(&engine.player), 0, sizeof engine.player);
    engine.playback = SongPlayback{};
    engine.playbackProfile = PROFILE_TRACKER;
    engine.playing = 0;
    engine.mixer.musicPaused = 0;
    engine.mixer.songEnded = 0;
    engine.effectVoiceCount = 0;
    engine.tickStamp = 0;
    engine.samplesToTick = 0;
    engine.trackerSong.tickRest = 0;
    engine.musicVolumeStep = 0;
    engine.musicVolumeTarget = 0;
    engine.effectsVolumeStep = 0;
    engine.effectsVolumeTarget = 0;

    engine.song.globalVolume = 128;
    ResetTrackerSong();
    engine.effectsVolume = 128;
    engine.player.currentRow = 0xFF;
    engine.player.currentOrder = 0xFF;
    engine.song.initialSpeed = 48;
    engine.song.initialTempo = 120;
    engine.player.speed = 48;
    engine.player.tempo = 120;
    engine.repeatSong = 1;
    engine.player.tickCountdown = 1;
    engine.player.nextStartRow = 1;
    engine.mixRate = 22050;
    engine.samplesPerTick = 229;
    engine.song.minPeriod = 1814;
    engine.song.maxPeriod = 13696;
    engine.streamCallback = NoStreamRequest;
    return ENGINE_OK;
}

// The buffers are allocated once; a second InitEngine keeps the ones it has. A
// failed allocation frees them all again and answers ERR_NO_MEMORY, so that no
// caller renders into a missing buffer.
int InitEngine()
{
    if (ResetEngineState() != ENGINE_OK) return ERR_REFUSED;
    if (!engine.tables) {
        engine.tables = AllocateWorkBuffer(TABLE_BUFFER_SIZE);
        engine.mixBuffer = AllocateWorkBuffer(MIX_BUFFER_SIZE);
        engine.mixRoutineArea = AllocateWorkBuffer(MIX_ROUTINE_AREA_SIZE);
        engine.echoRoutineArea = AllocateWorkBuffer(ECHO_ROUTINE_AREA_SIZE);
        engine.ringBuffer = AllocateWorkBuffer(RING_BUFFER_SIZE);
        if (!engine.tables || !engine.mixBuffer || !engine.mixRoutineArea ||
            !engine.echoRoutineArea || !engine.ringBuffer) {
            FreeWorkBuffers();
            return ERR_NO_MEMORY;
        }
    }
    // DirectSound is reached by name, as on a system that may lack it.
    engine.output.directSound = platform::LookUpDirectSound("DSOUND.DLL", "DirectSoundCreate");
    engine.output.waveDevice = nullptr;
    engine.output.waveMargin = WAVE_MARGIN_FIXED;
    engine.driverName = nullptr;
    return ENGINE_OK;
}

// An output left open is closed first: its device and timer would go on
// reading the ring and the voices that are freed here.
int ShutdownEngine()
{
    if (InsideRender()) return ERR_BUSY;
    if (LoadRelaxed(engine.outputRunning)) CloseOutput();
    engine.output.directSound = nullptr;
    FreeWorkBuffers();
    return ENGINE_OK;
}

int SetStreamCallback(StreamCallback callback)
{
    if (!callback) return ERR_BAD_ARGUMENT;
    StoreRelease(engine.streamCallback, callback);
    // A render that read the old callback may still be calling it.
    PublishToRenders();
    return ENGINE_OK;
}

int GetVersionInfo(const char** bannerOut, const char** driverOut)
{
    if (!bannerOut) return ERR_BAD_ARGUMENT;
    *bannerOut = engine.versionBanner;
    if (!driverOut) return ERR_BAD_ARGUMENT;
    *driverOut = engine.driverName;
    return ENGINE_OK;
}

}  // namespace tessel
