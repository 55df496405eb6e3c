/*
 * Stands in for the wave output, DirectSound and CD devices with functions that only record calls
 * and return scripted results. Each device has one file-wide record: a test sets failures, cursors
 * and capabilities in it through Wave(), Ds() or Cd(), runs the engine on the matching backend
 * table, then reads the counters and stored arguments back. Nothing plays and no cursor moves by
 * itself, so a test decides what position the engine sees. The records keep their contents until
 * ResetFakes.
 */
#include "fake_devices.h"

#include <algorithm>

#include "tessel/engine.h"

namespace ps = tessel::platform;

namespace tessel::platform {
struct WaveOutDevice {
    int unused;
};
struct DsObject {
    int unused;
};
struct DsBuffer {
    bool primary;
};
}  // namespace tessel::platform

namespace {

FakeWave wave;
FakeDs ds;
FakeCd cd;
// These single objects supply the non-null handles given to the engine. They are never freed;
// releasing one only lowers a counter.
ps::WaveOutDevice waveDevice;
ps::DsObject dsObject;
ps::DsBuffer primaryBuffer{true};
ps::DsBuffer secondaryBuffer{false};

int WaveCaps(ps::WaveOutCaps* caps)
{
    if (wave.capsFail)
        return ps::WAVE_ERR_NO_DRIVER;
    caps->channels = wave.capsChannels;
    caps->formats = wave.capsFormats;
    return ps::WAVE_OK;
}

int WaveQuery(const ps::PcmWaveFormat* format)
{
    const FormatTry tried{format->samplesPerSec, format->channels, format->bitsPerSample};
    // The try is logged before any check, so refused formats appear in the list too, in the order
    // asked.
    wave.queries.push_back(tried);
    if (!ps::IsPlayablePcm(*format))
        return ps::WAVE_ERR_BAD_FORMAT;
    // An empty list accepts every playable PCM format.
    if (wave.accepted.empty() ||
        std::find(wave.accepted.begin(), wave.accepted.end(), tried) != wave.accepted.end())
        return ps::WAVE_OK;
    return ps::WAVE_ERR_BAD_FORMAT;
}

int WaveOpen(const ps::PcmWaveFormat*, ps::WaveOutDevice** device)
{
    // A scripted failure returns before the counter, so opens counts successes only.
    if (wave.openResult != 0)
        return wave.openResult;
    ++wave.opens;
    wave.open = true;
    *device = &waveDevice;
    return ps::WAVE_OK;
}

int WavePlay(ps::WaveOutDevice*, uint8_t* buffer, uint32_t length)
{
    if (wave.playResult != 0)
        return wave.playResult;
    // The pointer is kept, not a copy, so a test sees what the engine writes into the buffer
    // later.
    wave.loop = buffer;
    wave.loopLength = length;
    return ps::WAVE_OK;
}

int WavePosition(ps::WaveOutDevice*, uint32_t* played)
{
    if (wave.positionFails)
        return ps::WAVE_ERR_NOT_OPEN;
    *played = wave.played;
    return ps::WAVE_OK;
}

int WaveWritten(ps::WaveOutDevice*, uint32_t lookedAt, uint32_t offset)
{
    wave.writtenFrom = lookedAt;
    wave.written = offset;
    // The tick stamp lets a test tell in which timer tick the report came.
    wave.writtenAtTick = tessel::engine.tickStamp;
    return ps::WAVE_OK;
}

int WaveReset(ps::WaveOutDevice*)
{
    ++wave.resets;
    wave.loop = nullptr;
    return ps::WAVE_OK;
}

int WaveClose(ps::WaveOutDevice*)
{
    ++wave.closes;
    wave.open = false;
    return ps::WAVE_OK;
}

// The entries are matched by position, so their order must follow the members of the backend
// struct.
const ps::WaveOutBackend waveBackend = {WaveCaps,     WaveQuery,   WaveOpen,  WavePlay,
                                        WavePosition, WaveWritten, WaveReset, WaveClose};

// Only one step can fail at a time. No function asks for DsStep::None, so that value lets them all
// succeed.
int Fails(DsStep step) { return ds.failAt == step ? ps::DSERR_GENERIC : ps::DS_OK; }

int DsCreate(ps::DsObject** object)
{
    // Attempts are counted even when they fail, while liveObjects counts only objects handed out.
    ++ds.creates;
    if (Fails(DsStep::Create))
        return ps::DSERR_NO_DRIVER;
    ++ds.liveObjects;
    *object = &dsObject;
    return ps::DS_OK;
}

int DsCooperativeLevel(ps::DsObject*, void*, uint32_t) { return Fails(DsStep::CooperativeLevel); }

int DsCaps(ps::DsObject*, uint32_t* caps)
{
    *caps = ps::DSCAPS_PRIMARYSTEREO | ps::DSCAPS_PRIMARY16BIT |
            (ds.emulated ? ps::DSCAPS_EMULDRIVER : 0);
    return Fails(DsStep::Caps);
}

int DsCreateBuffer(ps::DsObject*, uint32_t caps, uint32_t bytes, const ps::PcmWaveFormat*,
                   ps::DsBuffer** buffer)
{
    const bool primary = caps & ps::DSBCAPS_PRIMARYBUFFER;
    if (Fails(primary ? DsStep::Primary : DsStep::Secondary))
        return ps::DSERR_ALLOCATED;
    ++ds.liveBuffers;
    // Only the secondary buffer has memory. The 0x55 fill marks bytes the engine has not written,
    // and a non-zero reportedBytes replaces the requested size, as with 88000 for 88200.
    if (!primary)
        ds.memory.assign(ds.reportedBytes ? ds.reportedBytes : bytes, 0x55);
    *buffer = primary ? &primaryBuffer : &secondaryBuffer;
    return ps::DS_OK;
}

int DsSetFormat(ps::DsBuffer*, const ps::PcmWaveFormat*) { return Fails(DsStep::SetFormat); }

int DsBufferBytes(ps::DsBuffer*, uint32_t* bytes)
{
    *bytes = static_cast<uint32_t>(ds.memory.size());
    return Fails(DsStep::BufferBytes);
}

int DsPlay(ps::DsBuffer*, uint32_t)
{
    ++ds.plays;
    return Fails(DsStep::Play);
}

int DsStop(ps::DsBuffer*) { return ps::DS_OK; }

int DsCursors(ps::DsBuffer*, uint32_t* play, uint32_t* write)
{
    *play = ds.playCursor;
    *write = ds.writeCursor;
    return ps::DS_OK;
}

int DsLock(ps::DsBuffer*, uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t* length)
{
    // A lost buffer refuses the lock before it is counted, so locks and unlocks stay comparable.
    if (ds.lost)
        return ps::DSERR_BUFFERLOST;
    // One lock gives only the part up to the buffer's end: 10000 bytes at 80000 of 88200 yield
    // 8200, and the caller must lock again at 0 for the rest. The offset must lie inside the
    // memory, since the subtraction is unsigned.
    ++ds.locks;
    *data = ds.memory.data() + offset;
    *length = std::min<uint32_t>(bytes, static_cast<uint32_t>(ds.memory.size()) - offset);
    return ps::DS_OK;
}

int DsUnlock(ps::DsBuffer*, uint8_t*, uint32_t)
{
    ++ds.unlocks;
    return ps::DS_OK;
}

int DsWritten(ps::DsBuffer*, uint32_t playCursor, uint32_t offset)
{
    ds.writtenFrom = playCursor;
    ds.written = offset;
    return ps::DS_OK;
}

int DsRestore(ps::DsBuffer*)
{
    ++ds.restores;
    // A failed restore is counted but leaves the buffer lost, so later locks fail until one
    // succeeds.
    if (ds.restoreFails)
        return ps::DSERR_BUFFERLOST;
    ds.lost = false;
    return ps::DS_OK;
}

// Both counters back at zero show that the engine released all it created.
void DsReleaseBuffer(ps::DsBuffer*) { --ds.liveBuffers; }
void DsReleaseObject(ps::DsObject*) { --ds.liveObjects; }

const ps::DirectSoundBackend dsBackend = {
    DsCreate, DsCooperativeLevel, DsCaps, DsCreateBuffer, DsSetFormat, DsBufferBytes, DsPlay,
    DsStop, DsCursors, DsLock, DsUnlock, DsWritten, DsRestore, DsReleaseBuffer, DsReleaseObject};

// The id must not be 0, which the engine's cdDevice holds while the device is closed.
constexpr uint32_t CD_ID = 7;

int CdOpen(uint32_t* id)
{
    if (!cd.drive)
        return ps::CDERR_NO_DRIVE;
    ++cd.opens;
    *id = CD_ID;
    return ps::CD_OK;
}

int CdTimeFormat(uint32_t id) { return id == CD_ID ? ps::CD_OK : ps::CDERR_INVALID_DEVICE; }

// Tracks count from 1 and start 180000 ms apart, each 179000 ms long: track 2 runs from 182000 to
// 361000.
int CdTrackStart(uint32_t, uint32_t track, uint32_t* ms)
{
    if (track < 1 || track > cd.tracks)
        return ps::CDERR_BAD_TRACK;
    *ms = 2000 + (track - 1) * 180000;
    return ps::CD_OK;
}

int CdTrackLength(uint32_t, uint32_t track, uint32_t* ms)
{
    if (track < 1 || track > cd.tracks)
        return ps::CDERR_BAD_TRACK;
    *ms = 179000;
    return ps::CD_OK;
}

int CdPlay(uint32_t, uint32_t from, uint32_t to)
{
    cd.playFrom = from;
    cd.playTo = to;
    return ps::CD_OK;
}

int CdClose(uint32_t)
{
    ++cd.closes;
    return ps::CD_OK;
}

const ps::CdBackend cdBackend = {CdOpen, CdTimeFormat, CdTrackStart, CdTrackLength, CdPlay, CdClose};

}  // namespace

FakeWave& Wave() { return wave; }
const ps::WaveOutBackend* FakeWaveBackend() { return &waveBackend; }
FakeDs& Ds() { return ds; }
const ps::DirectSoundBackend* FakeDsBackend() { return &dsBackend; }
FakeCd& Cd() { return cd; }
const ps::CdBackend* FakeCdBackend() { return &cdBackend; }

// The records are assigned over, not replaced, so references from Wave(), Ds() and Cd() stay
// valid.
void ResetFakes()
{
    wave = FakeWave{};
    ds = FakeDs{};
    cd = FakeCd{};
}
