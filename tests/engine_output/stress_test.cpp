// The whole live API from the application's thread, at random moments, while
// the output renders on its own thread: songs loaded, played, paused, moved
// and released; effects started, bent and stopped; volumes, pans and echo
// changed; samples loaded and freed. Under the thread checker it must run
// clean, and no voice may ever be left playing what was freed.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/atomics.h"
#include "output_fixture.h"

using namespace tessel;

namespace {

constexpr double STRESS_SECONDS = 20.0;
constexpr uint32_t EFFECT_VOICES = 4;
// Far behind the device even on a loaded machine under the thread checker, so
// that no period comes late (a late period is an underrun, not what is tested).
constexpr uint32_t LATENCY_MS = 500;

// A song of BuildSong with panning commands between its notes, so that the
// ticks write pans while the application's StartMusic does.
std::vector<uint8_t> PannedSong(unsigned orders, unsigned rows)
{
    std::vector<uint8_t> image = BuildSong(orders, rows);
    for (unsigned p = 0; p < orders; ++p)
        for (unsigned row = 2; row < 64; row += 4)
            for (unsigned c = 0; c < 4; ++c) {
                uint8_t* cell = image.data() + 1084 + ((p * 64 + row) * 4 + c) * 4;
                cell[2] = static_cast<uint8_t>((cell[2] & 0xF0) | 0x8);
                cell[3] = static_cast<uint8_t>(row * 37 + c * 61);
            }
    return image;
}

// An 8-bit mono WAV file of `values` values at 22,050 Hz.
std::vector<uint8_t> WavFile(uint32_t values)
{
    std::vector<uint8_t> file(44 + values);
    BuildWavHeader(file.data(), 22050, 1, 8, values);
    for (uint32_t i = 0; i < values; ++i)
        file[44 + i] = static_cast<uint8_t>(128 + (i % 50) * 3);
    return file;
}

// The stream callback: fills a streamed effect's half, and from inside the
// render makes calls that must work there or refuse.
std::atomic<unsigned> refills{0};
std::atomic<unsigned> callbackFaults{0};

void* FillHalf(VoiceRecord* voice, void* buffer, uint32_t bytes)
{
    if (voice == nullptr)
        return nullptr;
    std::memset(buffer, static_cast<int>(refills.fetch_add(1) & 0x7F), bytes);
    if (ReleaseSong() != ERR_BUSY || CloseOutput() != ERR_BUSY)
        callbackFaults.fetch_add(1);
    if (SetEffectsVolume(128, 4) != ENGINE_OK)
        callbackFaults.fetch_add(1);
    return nullptr;
}

void* FillHalfAgain(VoiceRecord* voice, void* buffer, uint32_t bytes)
{
    return FillHalf(voice, buffer, bytes);
}

// Every data block of the loaded song's instruments.
std::set<const void*> SongData()
{
    std::set<const void*> data;
    for (InstrumentRecord* instrument : engine.song.instrumentTable) {
        if (instrument == nullptr)
            continue;
        for (unsigned i = 0; i < instrument->sampleCount; ++i)
            if (const void* d = InstrumentSample(instrument, i)->data)
                data.insert(d);
    }
    return data;
}

// The voices among the first `slots` still playing one of `freed`: none may be.
// While the music plays its tick starts notes on the music voices, so a check
// made then looks at the effect voices only, the ones a sample file can play.
unsigned VoicesPlaying(const std::set<const void*>& freed, unsigned slots = VOICE_COUNT)
{
    unsigned playing = 0;
    for (unsigned slot = 0; slot < slots; ++slot) {
        const VoiceRecord& voice = engine.voices[slot];
        if (LoadAcquire(voice.active) != 0 && freed.count(voice.data) != 0)
            ++playing;
    }
    return playing;
}

class LiveStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real timer and SDL's silent device.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_DISKAUDIOFILE", (testing::TempDir() + "tessel_stress.raw").c_str(), 1);
        ASSERT_EQ(InitEngine(), ENGINE_OK);
        engine.output.directSound = nullptr;
        ASSERT_EQ(SetEffectVoiceCount(EFFECT_VOICES), 1);
    }
    void TearDown() override
    {
        CloseOutput();
        ReleaseSong();
        for (SampleRecord* sample : samples)
            FreeSampleFile(sample);
        ShutdownEngine();
    }

    std::vector<SampleRecord*> samples;
};

TEST_F(LiveStress, TheWholeApiAtRandomMomentsUnderTheRunningOutput)
{
    const std::vector<std::vector<uint8_t>> songs = {PannedSong(4, 64), BuildSong(2, 16), PannedSong(1, 8)};
    const std::vector<uint8_t> wav = WavFile(3000);
    std::mt19937 random(10);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };

    auto loadSample = [&](bool streamed) {
        // A streamed loop of a prime length, so that the output's periods do not
        // keep ending in the same half: most periods ask for one.
        SampleRecord* sample = streamed ? NewLoopSample(997, LOAD_STREAM_BUFFER)
                                        : LoadSampleFile(const_cast<uint8_t*>(wav.data()), IO_MEMORY,
                                                         static_cast<uint32_t>(wav.size()));
        ASSERT_NE(sample, nullptr);
        samples.push_back(sample);
    };
    // Effects go to voices 2..4 or to the free or oldest one: the stream keeps
    // voice 1 while it plays.
    auto effectVoice = [&] {
        const uint32_t n = pick(EFFECT_VOICES);
        return n == 0 ? 0 : n + 1;
    };
    for (int i = 0; i < 3; ++i)
        loadSample(i == 0);
    ASSERT_EQ(SetStreamCallback(FillHalf), ENGINE_OK);

    engine.mixRate = 22050;
    ASSERT_EQ(LoadModule(const_cast<uint8_t*>(songs[0].data()), IO_MEMORY, static_cast<uint32_t>(songs[0].size())),
              ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, LATENCY_MS), ENGINE_OK);

    EchoParams echoes[2] = {{0, 0, 40, 6000, {{80, 50}, {170, 30}}}, {0, 0, 70, 2000, {{30, 60}}}};
    VoiceRecord* handles[8] = {};
    unsigned loads = 0, starts = 0, frees = 0, leftPlaying = 0;
    bool loaded = true;
    const uint32_t ticksBefore = LoadRelaxed(engine.tickStamp);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(STRESS_SECONDS);
    while (std::chrono::steady_clock::now() < end) {
        VoiceRecord*& handle = handles[pick(8)];
        // A handle may name a voice that has been started again since; the
        // stream's voice is left to it, so that it plays long enough to be refilled.
        if (handle == &engine.voices[0])
            handle = nullptr;
        switch (pick(16)) {
        case 0: {  // a song released and the next loaded, as the demo does
            const std::set<const void*> data = SongData();
            const int released = ReleaseSong();
            EXPECT_EQ(released, loaded ? ENGINE_OK : ERR_NO_SONG);
            leftPlaying += VoicesPlaying(data);
            EXPECT_EQ(ResetSong(), ENGINE_OK);
            const std::vector<uint8_t>& next = songs[pick(3)];
            ASSERT_EQ(LoadModule(const_cast<uint8_t*>(next.data()), IO_MEMORY, static_cast<uint32_t>(next.size())),
                      ENGINE_OK);
            EXPECT_EQ(SetMusicVolume(0, 0), ENGINE_OK);
            EXPECT_EQ(StartMusic(), ENGINE_OK);
            EXPECT_EQ(SetMusicVolume(128, 1 + pick(8)), ENGINE_OK);
            loaded = true;
            ++loads;
            break;
        }
        case 1:  // paused, or on again
            if (pick(2))
                StopMusic();
            else
                StartMusic();
            break;
        case 2:  // a jump: an order, or the previous, same or next one
            SetMusicControl(1, pick(2) ? pick(4) : 253 + pick(3));
            SetMusicControl(2, pick(2));
            break;
        case 3: {  // a reset refuses a loaded song
            const int reset = ResetSong();
            if (loaded)
                EXPECT_TRUE(reset == ERR_MUSIC_PLAYING || reset == ERR_REFUSED) << reset;
            else
                EXPECT_EQ(reset, ENGINE_OK);
            break;
        }
        case 4:
        case 5: {
            SampleRecord* sample = samples[pick(static_cast<uint32_t>(samples.size()))];
            if (sample->loadFlags & LOAD_STREAM_BUFFER) {
                // Started again only once it has gone (a free stops it).
                if (LoadAcquire(engine.voices[0].active) == 0)
                    PlayEffectSample(1, sample, RATE_DEFAULT, VALUE_DEFAULT, pick(65), 0);
                break;
            }
            VoiceRecord* started = PlayEffectSample(effectVoice(), sample,
                                                    pick(2) ? RATE_DEFAULT : 8000 + pick(30000), pick(80),
                                                    pick(2) ? VALUE_DEFAULT : pick(200), pick(3));
            starts += started != nullptr;
            handle = started;
            break;
        }
        case 6:
            handle = PlayEffectNote(effectVoice(), 0, 30 + pick(60), static_cast<int16_t>(pick(600)) - 300,
                                    pick(70), pick(65), pick(2));
            starts += handle != nullptr;
            break;
        case 7:
            if (handle) {
                BendEffectNote(handle, static_cast<int16_t>(pick(800)) - 400, pick(2) ? VALUE_DEFAULT : pick(65),
                               pick(2) ? VALUE_DEFAULT : pick(65));
                SetEffectParams(handle, pick(2) ? RATE_DEFAULT : 11025 + pick(20000), pick(65), pick(130));
            }
            break;
        case 8:
            if (handle) {
                if (pick(2))
                    ReleaseEffectNote(handle);
                else
                    StopEffect(handle);
                SetVoiceEnabled(handle, pick(3));
            }
            break;
        case 9:
            SetMusicVolume(pick(129), pick(2) ? 0 : pick(16));
            SetEffectsVolume(pick(129), pick(2) ? 0 : pick(16));
            break;
        case 10:
            SetEcho(pick(3) ? &echoes[pick(2)] : nullptr);
            break;
        case 11: {  // a sample freed while it may be playing, another loaded
            const uint32_t at = pick(static_cast<uint32_t>(samples.size()));
            const bool streamed = samples[at]->loadFlags & LOAD_STREAM_BUFFER;
            // The stream now and then only, so that it plays long enough to be refilled.
            if (streamed && pick(64) != 0)
                break;
            const std::set<const void*> data = {samples[at]->data};
            ASSERT_EQ(FreeSampleFile(samples[at]), ENGINE_OK);
            samples.erase(samples.begin() + at);
            leftPlaying += VoicesPlaying(data, engine.effectVoiceCount);
            for (VoiceRecord*& h : handles)
                h = nullptr;
            loadSample(streamed);
            ++frees;
            break;
        }
        case 12:
            SetStreamCallback(pick(2) ? FillHalf : FillHalfAgain);
            break;
        case 13: {  // the song released and nothing loaded for a while
            const std::set<const void*> data = SongData();
            ReleaseSong();
            leftPlaying += VoicesPlaying(data);
            loaded = false;
            break;
        }
        default:
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pick(3000)));
    }

    // Everything released under the running output: nothing plays any more.
    std::set<const void*> all = SongData();
    for (SampleRecord* sample : samples)
        all.insert(sample->data);
    ReleaseSong();
    for (SampleRecord* sample : samples)
        ASSERT_EQ(FreeSampleFile(sample), ENGINE_OK);
    samples.clear();
    leftPlaying += VoicesPlaying(all);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    unsigned active = 0;
    for (VoiceRecord& voice : engine.voices)
        active += LoadAcquire(voice.active) != 0;
    CloseOutput();
    std::remove((testing::TempDir() + "tessel_stress.raw").c_str());

    EXPECT_EQ(leftPlaying, 0u);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(callbackFaults.load(), 0u);
    // It did the work: songs and samples went, effects started, the timer ticked
    // and refilled the streams all along.
    EXPECT_GT(loads, 100u);
    EXPECT_GT(frees, 100u);
    EXPECT_GT(starts, 500u);
    EXPECT_GT(refills.load(), 0u);
    EXPECT_GT(LoadRelaxed(engine.tickStamp) - ticksBefore, 500u);
}

}  // namespace
