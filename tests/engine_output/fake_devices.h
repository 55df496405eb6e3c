// Devices the output tests control: a wave device whose accepted formats and
// played position the test sets, a DirectSound-like device that can report an
// emulated driver, fail a chosen step or lose its buffer, and a CD drive.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/direct_sound.h"
#include "audio/wave_out.h"
#include "cd/cd.h"

struct FormatTry {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    bool operator==(const FormatTry&) const = default;
};

struct FakeWave {
    std::vector<FormatTry> accepted;  // empty: every playable format
    std::vector<FormatTry> queries;
    uint16_t capsChannels = 2;
    uint32_t capsFormats = 0xFFF;
    bool capsFail = false;
    int openResult = 0;
    int playResult = 0;
    bool positionFails = false;
    uint32_t played = 0;  // the clock: bytes played since open
    uint32_t written = 0;  // the offset the device was last handed the loop up to
    uint32_t writtenFrom = 0;  // and the position that was counted from
    uint32_t writtenAtTick = 0;  // the sequencer's tick count then
    int opens = 0;
    int closes = 0;
    int resets = 0;
    bool open = false;
    uint8_t* loop = nullptr;
    uint32_t loopLength = 0;
};

FakeWave& Wave();
const tessel::platform::WaveOutBackend* FakeWaveBackend();

enum class DsStep { None, Create, CooperativeLevel, Caps, Primary, SetFormat, Secondary, BufferBytes, Play };

struct FakeDs {
    DsStep failAt = DsStep::None;
    bool emulated = false;
    uint32_t reportedBytes = 0;  // 0: the requested size
    bool lost = false;           // lock answers DSERR_BUFFERLOST until restored
    bool restoreFails = false;
    uint32_t playCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t written = 0;  // the offset the buffer was last marked written up to
    uint32_t writtenFrom = 0;  // and the play cursor that was counted from
    int creates = 0;
    int liveObjects = 0;
    int liveBuffers = 0;
    int restores = 0;
    int plays = 0;
    int locks = 0;
    int unlocks = 0;
    std::vector<uint8_t> memory;  // the secondary buffer
};

FakeDs& Ds();
const tessel::platform::DirectSoundBackend* FakeDsBackend();

struct FakeCd {
    bool drive = true;
    uint32_t tracks = 3;
    int opens = 0;
    int closes = 0;
    uint32_t playFrom = 0;
    uint32_t playTo = 0;
};

FakeCd& Cd();
const tessel::platform::CdBackend* FakeCdBackend();

// Puts every fake back to its defaults.
void ResetFakes();
