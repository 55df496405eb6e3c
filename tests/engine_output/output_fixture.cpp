/*
 * Runs the engine against fake wave and CD devices with manually fired timers, so a test decides
 * when each output period happens. The fakes go in before the engine starts and come out after it
 * has shut down. The two builders make their input in memory: a looping sample record and a whole
 * MOD image, which LoadSong loads and starts.
 */
#include "output_fixture.h"

#include <cstring>

#include "timer/timer.h"

using namespace tessel;

void OutputTest::SetUp()
{
    ResetFakes();
    platform::SetWaveOutBackend(FakeWaveBackend());
    platform::SetCdBackend(FakeCdBackend());
    platform::SetManualTimers(true);
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    engine.output.directSound = nullptr;
    ASSERT_EQ(SetEffectVoiceCount(2), 1);
}

void OutputTest::TearDown()
{
    // Closing comes first, while the fake backends are still installed, so the driver's reset and
    // close calls reach them.
    CloseOutput();
    StopMusic();
    ReleaseSong();
    ShutdownEngine();
    engine.output.directSound = nullptr;
    engine.output.cdDevice = 0;
    platform::SetManualTimers(false);
    platform::SetWaveOutBackend(nullptr);
    platform::SetCdBackend(nullptr);
}

// Needs an open output, since CloseOutput clears timerId.
void OutputTest::Fire() { platform::FirePeriodicTimer(engine.output.timerId); }

void OutputTest::LoadSong(bool repeat)
{
    std::vector<uint8_t> image = BuildSong(4);
    ASSERT_EQ(LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size())), ENGINE_OK);
    ASSERT_EQ(SetMusicControl(2, repeat ? 1 : 0), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
}

SampleRecord* NewLoopSample(uint32_t length, uint8_t loadFlags)
{
    auto* sample = static_cast<SampleRecord*>(engine.hooks.allocate(SAMPLE_RECORD_SIZE));
    std::memset(static_cast<void*>(sample), 0, SAMPLE_RECORD_SIZE);
    std::memcpy(sample->magic, "SAMP", 4);
    sample->chunkSize = 56;
    sample->length = length;
    sample->loopEnd = length;
    sample->flags = SAMPLE_LOOP;
    sample->loadFlags = loadFlags;
    sample->defaultVolume = 64;
    sample->defaultPan = 32;
    sample->c5Speed = 22050;
    auto* data = static_cast<int8_t*>(engine.hooks.allocate(length + 31));
    // The ramp runs on through the 31 bytes past loopEnd, so a read there finds set values.
    for (uint32_t k = 0; k < length + 31; ++k)
        data[k] = static_cast<int8_t>(k * 7);
    sample->data = data;
    return sample;
}

std::vector<uint8_t> BuildSong(unsigned orders, unsigned rows)
{
    constexpr unsigned channels = 4;
    constexpr unsigned sampleWords = 512;
    // 20 title bytes, 31 sample headers of 30, 2 song bytes, 128 orders and the 4-byte tag make
    // 1084.
    std::vector<uint8_t> image(1084, 0);
    std::memcpy(image.data(), "output test", 11);
    uint8_t* sample = image.data() + 20;
    // Lengths are big-endian counts of 16-bit words: 512 is stored as 2, 0 and means 1024 bytes.
    sample[22] = sampleWords >> 8, sample[23] = sampleWords & 0xFF;
    sample[25] = 64;                        // volume
    sample[26] = 0, sample[27] = 0;         // loop from the start
    sample[28] = sampleWords >> 8, sample[29] = sampleWords & 0xFF;
    image[950] = static_cast<uint8_t>(orders);
    image[951] = 127;
    for (unsigned i = 0; i < orders; ++i)
        image[952 + i] = static_cast<uint8_t>(i);
    std::memcpy(image.data() + 1080, "M.K.", 4);
    static const unsigned periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (unsigned p = 0; p < orders; ++p)
        for (unsigned row = 0; row < 64; ++row)
            for (unsigned c = 0; c < channels; ++c) {
                uint32_t cell = 0;
                // Pattern 1, row 4, channel 2 picks index 4, period 285, giving the cell
                // 0x011D1000 with sample 1.
                if (row % 4 == 0)
                    cell = (periods[(p + row / 4 + c) % 8] << 16) | (1u << 12);
                if (rows < 64 && row == rows - 1 && c == channels - 1)
                    cell |= 0xD00;  // pattern break
                for (int k = 3; k >= 0; --k)
                    image.push_back(static_cast<uint8_t>(cell >> (8 * k)));
            }
    // A saw wave of 64-value periods.
    for (unsigned i = 0; i < 2 * sampleWords; ++i)
        image.push_back(static_cast<uint8_t>((i % 64) * 4 - 128));
    return image;
}
