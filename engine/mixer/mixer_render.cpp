// The two render passes: music ahead with the sequencer ticks interleaved, and
// the effect voices behind it over the music read back from the ring.
#include <algorithm>
#include <cstdint>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "formats/playback.h"
#include "mixer/mixer.h"

namespace tessel {

void (*mixerTick)() = SequencerTick;

namespace {

constexpr uint32_t MUSIC_CHUNK_FRAMES = 4096;
constexpr uint32_t EFFECTS_PIECE_FRAMES = 2048;
constexpr uint32_t SEND_BUFFER_OFFSET = MIX_BUFFER_SIZE / 2;

inline unsigned HighByte(uint16_t value) { return value >> 8; }
inline unsigned Row(unsigned value) { return std::min(value, 64u); }

}  // namespace

namespace {

// The classic volumes: the group volume, the envelope and the fade scale the
// voice's volume, each step rounded down to a whole one; the pan envelope
// moves the pan by at most the distance to the nearer edge. A mono mix plays
// half the sum of the sides, rounded down to a whole step too.
void WholeStepVolumes(const VoiceRecord& voice, MixPiece& piece)
{
    int v = ScaleByRow(Row(LoadRelaxed(voice.groupVolume)), LoadRelaxed(voice.volume));
    v = ScaleByRow(Row(static_cast<unsigned>(v)), HighByte(LoadRelaxed(voice.volumeEnvelope)));
    v = ScaleByRow(Row(static_cast<unsigned>(v)), HighByte(LoadRelaxed(voice.fadeVolume)));

    const unsigned p = std::min(LoadRelaxed(voice.pan) & 0x7Fu, 64u);
    const unsigned depth = p < 32 ? 2 * p : 2 * (64 - p);
    const int offset = static_cast<int>(
        (static_cast<int64_t>(static_cast<int>(HighByte(LoadRelaxed(voice.panEnvelope))) - 32) * RowGain(depth)) >> 16);
    const unsigned moved = std::min(static_cast<unsigned>(static_cast<int>(p) + offset) & 0x7Fu, 64u);

    int right = static_cast<int>(moved) * v / 64;
    int left = v - right;
    if (!(engine.mixerMode & MIX_STEREO))
        left = right = v / 2;
    piece.right = static_cast<uint16_t>(right * GAIN_STEP);
    piece.left = static_cast<uint16_t>(left * GAIN_STEP);
}

// The tracker profile's: the same product and pan taken whole, every factor
// with its fraction (the group volume's from the voice's tracker record), and
// rounded once into each side's gain.
void FineVolumes(const VoiceRecord& voice, MixPiece& piece)
{
    constexpr uint64_t FULL = 16384;  // each factor's full level; the product's is FULL^3 per step
    const uint64_t group = LoadRelaxed(engine.trackerVoices[&voice - engine.voices].groupGain);
    const uint64_t product = std::min<uint64_t>(LoadRelaxed(voice.volume), 64) * std::min(group, FULL) *
                             std::min<uint64_t>(LoadRelaxed(voice.volumeEnvelope), FULL) *
                             std::min<uint64_t>(LoadRelaxed(voice.fadeVolume), FULL);

    // The pan in 256ths of a step, moved by the envelope as the classic pan is.
    const int p = static_cast<int>(std::min(LoadRelaxed(voice.pan) & 0x7Fu, 64u));
    const int edge = std::min(p, 64 - p);
    const int moved = std::clamp(p * 256 + (static_cast<int>(LoadRelaxed(voice.panEnvelope)) - 8192) * edge / 32, 0,
                                 static_cast<int>(FULL));

    // product < 2^48 and moved <= 2^14: the right side's share fits.
    const uint64_t right = product / FULL * static_cast<uint64_t>(moved);
    const uint64_t left = product - right;
    constexpr int SHIFT = 42 - 9;  // FULL^3 per step to GAIN_STEP per step
    piece.right = static_cast<uint16_t>((right + (uint64_t{1} << (SHIFT - 1))) >> SHIFT);
    piece.left = static_cast<uint16_t>((left + (uint64_t{1} << (SHIFT - 1))) >> SHIFT);
}

}  // namespace

// Volumes and flags of one piece. Volume, pan and pitch may be changed by the
// application's thread while this runs.
void PieceVolumes(const VoiceRecord& voice, MixPiece& piece)
{
    if (SongPlays(PLAY_FINE_VOLUME))
        FineVolumes(voice, piece);
    else
        WholeStepVolumes(voice, piece);
    PieceFlags(voice, piece);
}

void PieceFlags(const VoiceRecord& voice, MixPiece& piece)
{
    piece.sixteenBit = voice.sampleFlags & SAMPLE_16BIT;
    piece.surround = (LoadRelaxed(voice.pan) & PAN_SURROUND) && (engine.mixerMode & MIX_STEREO);
    piece.interpolate = (engine.mixerMode & MIX_INTERPOLATE) && LoadRelaxed(voice.stepInteger) == 0 &&
                        HighByte(LoadRelaxed(voice.stepFraction)) <= 181;
}

namespace {

// Puts a position that reached the sample end back into the loop, or ends the
// voice. A looping voice keeps its active byte as it is: the application's
// thread may have just stopped it, and that must stay so.
void WrapPosition(VoiceRecord& voice)
{
    if (voice.position < voice.sampleEnd)
        return;
    if (!(voice.sampleFlags & SAMPLE_LOOP) || voice.sampleEnd <= voice.loopStart) {
        StoreRelaxed(voice.active, 0);
        return;
    }
    const uint64_t length = voice.sampleEnd - voice.loopStart;
    uint64_t over = voice.position - voice.sampleEnd;
    // A piece ends within one step of the end, so the overshoot is nearly
    // always short of the loop: the remainder is then a single add or subtract.
    if (voice.sampleFlags & SAMPLE_PINGPONG) {
        over += length;
        if (over >= 2 * length)
            over %= 2 * length;
    } else if (over >= length) {
        over = over - length < length ? over - length : over % length;
    }
    voice.position = static_cast<uint32_t>(voice.loopStart + over);
}

}  // namespace

uint32_t VoiceStep(const VoiceRecord& voice)
{
    // The effect calls change the pitch from the application's thread. An 8.8
    // step leaves the fraction's low byte alone: it neither changes nor carries.
    const uint32_t stepMask = SongPlays(PLAY_FINE_PITCH) ? 0xFFFFFFu : 0xFFFF00u;
    return ((uint32_t{LoadRelaxed(voice.stepInteger)} << 16) | LoadRelaxed(voice.stepFraction)) & stepMask;
}

uint32_t MixSpan(VoiceRecord& voice, MixPiece& piece, bool audible, uint8_t*& accumulators, uint32_t frames,
                 MixVoiceRoutine routine)
{
    const MixFamily& family = *engine.mixFamily;
    const size_t frameBytes = static_cast<size_t>(family.channels) * family.accumulatorBytes;
    const uint32_t step = piece.step;
    while (frames > 0 && LoadRelaxed(voice.active) != 0) {
        const bool pingPong = voice.sampleFlags & SAMPLE_PINGPONG;
        const uint64_t end = pingPong ? 2ull * voice.sampleEnd - voice.loopStart : voice.sampleEnd;
        if (voice.position >= end) {
            // Only a voice set up against the rules gets here; treat it as at its end.
            WrapPosition(voice);
            if (voice.position >= end)
                StoreRelaxed(voice.active, 0);
            continue;
        }
        // The frames up to and including the one that reaches the end:
        // remaining * 65536 / step + 1, the division only when the piece ends
        // inside the span, and in 32 bits when the dividend fits.
        const uint64_t remaining = (end - voice.position) << 16;
        uint32_t k = frames;
        if (step != 0 && remaining < static_cast<uint64_t>(frames - 1) * step) {
            if (remaining <= UINT32_MAX)
                k = static_cast<uint32_t>(remaining) / step + 1;
            else
                k = static_cast<uint32_t>(remaining / step + 1);
        }

        piece.position = voice.position;
        piece.fraction = voice.positionFraction;
        if (audible)
            routine(piece, accumulators, k);
        accumulators += k * frameBytes;
        piece.rampLeft += static_cast<uint32_t>(piece.rampLeftStep) * k;
        piece.rampRight += static_cast<uint32_t>(piece.rampRightStep) * k;

        const uint64_t advance = static_cast<uint64_t>(k) * step;
        const uint32_t fraction = voice.positionFraction + static_cast<uint32_t>(advance & 0xFFFF);
        voice.position += static_cast<uint32_t>((advance >> 16) + (fraction >> 16));
        voice.positionFraction = static_cast<uint16_t>(fraction);
        WrapPosition(voice);
        frames -= k;
    }
    return frames;
}

// Mixes n frames of one voice at the mix pointer and advances it. Where the
// song ramps its volumes, a voice whose gains moved since its last frames goes
// from those to the new ones first.
MixWrite MixVoice(VoiceRecord& voice, uint8_t* accumulators, uint32_t frames, MixWrite write)
{
    const uint32_t channels = engine.mixFamily->channels;
    // Nothing the pieces depend on but the position moves within one call (the
    // sequencer runs between calls), so volumes, step and flags are read once.
    MixPiece piece{};
    piece.data = voice.data;
    PieceVolumes(voice, piece);
    if (LoadRelaxed(voice.volume) == 0 || LoadRelaxed(voice.enabled) == 0)
        piece.left = piece.right = 0;
    const bool audible = voice.data != nullptr && (piece.left | piece.right) != 0;
    piece.step = VoiceStep(voice);
    piece.write = write;
    bool wrote = false;
    const bool ramps = SongPlays(PLAY_VOLUME_RAMP);
    if (voice.data != nullptr && ramps) {
        const uint32_t ramped = RampVoice(voice, piece, accumulators, frames);
        wrote = ramped != 0;
        frames -= ramped;
        // Past a fall to silence the frames a storing voice does not mix are silence.
        if (wrote && !audible && write == MIX_WRITE_STORE)
            ClearAccumulators(accumulators, frames * channels);
    }
    frames = MixSpan(voice, piece, audible, accumulators, frames, engine.mixFamily->mixVoice);
    if (ramps && LoadRelaxed(voice.active) == 0)
        RampFromSilence(voice);
    if (!audible && !wrote)
        return write;
    // The frames after the voice's end belong to the pass's later voices.
    if (write == MIX_WRITE_STORE && frames > 0)
        ClearAccumulators(accumulators, frames * channels);
    return MIX_WRITE_ADD;
}

void ClearAccumulators(uint8_t* at, uint32_t samples)
{
    const MixFamily& family = *engine.mixFamily;
    if (family.accumulatorBytes == 4)
        std::fill_n(reinterpret_cast<int32_t*>(at), samples, family.silence);
    else
        std::fill_n(reinterpret_cast<int16_t*>(at), samples, static_cast<int16_t>(0));
}

void FinishPass(MixWrite write, uint8_t* accumulators, uint32_t frames)
{
    if (write == MIX_WRITE_STORE)
        ClearAccumulators(accumulators, frames * engine.mixFamily->channels);
}

namespace {

// A tick that stops the song marks where its music ends, so that the effects
// pass, running behind, still plays the stretch rendered before the end.
void RunTick()
{
    const bool wasPlaying = LoadRelaxed(engine.playing) == 1;
    mixerTick();
    if (wasPlaying && LoadRelaxed(engine.playing) == 0) {
        engine.mixer.songEndFrame = engine.mixer.musicFrames;
        engine.mixer.songEnded = 1;
    }
}

// Songs with new-note actions play notes on the slots past their channels too.
uint32_t VoiceSlots()
{
    if (SongPlays(PLAY_NEW_NOTE_ACTIONS)) return VOICE_COUNT;
    return std::min<uint32_t>(VOICE_COUNT, engine.effectVoiceCount + LoadRelaxed(engine.song.channelCount));
}

uint32_t OutputFrameBytes()
{
    const uint32_t channels = (engine.mixerMode & MIX_STEREO) ? 2 : 1;
    return channels * ((engine.mixOptions & MIX_16BIT) ? 2 : 1);
}

void ConvertChunk()
{
    const MixFamily& family = *engine.mixFamily;
    family.convert[(engine.mixOptions & MIX_16BIT) ? 1 : 0](
        engine.mixBuffer, engine.mixer.writePointer, engine.mixer.chunkFrames * family.channels);
}

// 16-bit accumulators hold the 16-bit output as it stands, so for 16-bit output
// the music is mixed straight into the destination and needs no conversion.
bool MixesIntoOutput(const uint8_t* destination)
{
    return engine.mixFamily->accumulatorBytes == 2 && (engine.mixOptions & MIX_16BIT) &&
           reinterpret_cast<uintptr_t>(destination) % alignof(int16_t) == 0;
}

void MixMusicChunk(uint8_t* accumulators)
{
    MixerState& mixer = engine.mixer;
    const MixFamily& family = *engine.mixFamily;
    const uint32_t frameBytes = family.channels * family.accumulatorBytes;
    mixer.mixPointer = accumulators;
    mixer.framesLeft = mixer.chunkFrames;
    while (mixer.framesLeft > 0) {
        if (engine.samplesToTick == 0) {
            uint32_t& rest = engine.trackerSong.tickRest;
            if (rest == 0) {
                RunTick();
                engine.samplesToTick = engine.samplesPerTick;
            } else {
                engine.samplesToTick = static_cast<uint16_t>(std::min<uint32_t>(rest, 0xFFFF));
                rest -= engine.samplesToTick;
            }
        }
        // A tick length of 0 would stall the loop; let one frame through.
        const uint32_t n = std::max<uint32_t>(1, std::min<uint32_t>(engine.samplesToTick, mixer.framesLeft));
        mixer.framesLeft = static_cast<uint16_t>(mixer.framesLeft - n);
        engine.samplesToTick = static_cast<uint16_t>(engine.samplesToTick > n ? engine.samplesToTick - n : 0);
        MixWrite write = MIX_WRITE_STORE;
        for (int slot = static_cast<int>(VoiceSlots()) - 1; slot >= 0; --slot) {
            VoiceRecord& voice = engine.voices[slot];
            // A falling note plays only beside its voice: one stopped (a song
            // released) takes it along.
            write = MixFadingNote(static_cast<unsigned>(slot), mixer.mixPointer, n, write);
            if (LoadAcquire(voice.active) == 0 || LoadRelaxed(voice.ownerStamp) != OWNER_MUSIC) continue;
            VoiceFilter& filter = engine.voiceFilters[slot];
            write = filter.on ? MixFilteredVoice(voice, filter, mixer.mixPointer, n, write)
                              : MixVoice(voice, mixer.mixPointer, n, write);
        }
        FinishPass(write, mixer.mixPointer, n);
        mixer.mixPointer += static_cast<size_t>(n) * frameBytes;
        mixer.musicFrames += n;
    }
}

// Puts `musicFrames` frames of the music under the chunk (none after the
// song's end) and adds the effect voices over the whole chunk.
void MixEffectsChunk(uint32_t musicFrames)
{
    MixerState& mixer = engine.mixer;
    const MixFamily& family = *engine.mixFamily;
    const uint32_t samples = mixer.chunkFrames * family.channels;
    const uint32_t music = musicFrames * family.channels;
    uint8_t* send = engine.mixBuffer + SEND_BUFFER_OFFSET;
    if (music > 0)
        family.readBack[(engine.mixOptions & MIX_16BIT) ? 1 : 0](mixer.writePointer, engine.mixBuffer, music);
    ClearAccumulators(engine.mixBuffer + static_cast<size_t>(music) * family.accumulatorBytes, samples - music);
    // The send buffer's silence is 0, not the dry mix's, so the voices add to
    // it; it is cleared even without an echo, which may be switched on before
    // the echo routine looks.
    std::fill_n(send, static_cast<size_t>(samples) * family.accumulatorBytes, uint8_t{0});
    const bool echo = LoadAcquire(engine.echo.config) != nullptr;
    uint8_t* target = echo ? send : engine.mixBuffer;
    mixer.mixPointer = target;
    mixer.framesLeft = 0;
    for (int slot = static_cast<int>(VoiceSlots()) - 1; slot >= 0; --slot) {
        VoiceRecord& voice = engine.voices[slot];
        if (LoadAcquire(voice.active) != 0 && LoadRelaxed(voice.ownerStamp) != OWNER_MUSIC)
            MixVoice(voice, target, mixer.chunkFrames);
    }
    RunEcho(engine.mixBuffer, send, mixer.chunkFrames);
}

}  // namespace

int RenderMusic(uint8_t* destination, uint32_t frames)
{
    // Not from the stream callback: renders never nest.
    if (InsideRender())
        return ERR_BUSY;
    EnterRender();
    MixerState& mixer = engine.mixer;
    const uint32_t frameBytes = OutputFrameBytes();
    const bool direct = MixesIntoOutput(destination);
    mixer.writePointer = destination;
    while (frames > 0) {
        const uint32_t n = std::min(frames, MUSIC_CHUNK_FRAMES);
        frames -= n;
        mixer.chunkFrames = static_cast<uint16_t>(n);
        MixMusicChunk(direct ? mixer.writePointer : engine.mixBuffer);
        if (!direct)
            ConvertChunk();
        mixer.writePointer += static_cast<size_t>(n) * frameBytes;
    }
    LeaveRender();
    return ENGINE_OK;
}

namespace {

// Frames of the coming effects span whose music is read back: all of them
// while the song plays; once a tick has ended it, those rendered before the
// end, unless the application has paused the music since.
uint32_t MusicFramesToReadBack(uint32_t frames)
{
    const MixerState& mixer = engine.mixer;
    if (LoadAcquire(engine.playing) == 1)
        return frames;
    if (!mixer.songEnded || LoadRelaxed(mixer.musicPaused) || mixer.songEndFrame <= mixer.effectsFrames)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(frames, mixer.songEndFrame - mixer.effectsFrames));
}

// With all the music read back, no effect voice sounding and no echo, the
// effects pass would write back exactly the music it read.
bool EffectsPassChangesNothing(uint32_t frames, uint32_t musicFrames)
{
    if (musicFrames != frames || LoadAcquire(engine.echo.config) != nullptr)
        return false;
    for (int slot = static_cast<int>(VoiceSlots()) - 1; slot >= 0; --slot) {
        VoiceRecord& voice = engine.voices[slot];
        if (LoadAcquire(voice.active) != 0 && LoadRelaxed(voice.ownerStamp) != OWNER_MUSIC)
            return false;
    }
    return true;
}

}  // namespace

int RenderEffects(uint8_t* destination, uint32_t frames)
{
    if (InsideRender())
        return ERR_BUSY;
    EnterRender();
    MixerState& mixer = engine.mixer;
    uint32_t music = MusicFramesToReadBack(frames);
    if (!EffectsPassChangesNothing(frames, music)) {
        const uint32_t frameBytes = OutputFrameBytes();
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(frames - done, EFFECTS_PIECE_FRAMES);
            const uint32_t read = std::min(n, music);
            music -= read;
            mixer.writePointer = destination + static_cast<size_t>(done) * frameBytes;
            mixer.chunkFrames = static_cast<uint16_t>(n);
            MixEffectsChunk(read);
            ConvertChunk();
            done += n;
        }
    }
    mixer.effectsFrames += frames;
    LeaveRender();
    return ENGINE_OK;
}

void RestartMusicCount()
{
    MixerState& mixer = engine.mixer;
    mixer.musicFrames = mixer.effectsFrames;
    mixer.songEnded = 0;
}

}  // namespace tessel
