// The dialog and the test keys with the output running (SDL's dummy driver
// when no other is chosen), the effect calls and the writers.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/wave_out.h"
#include "demo_fixture.h"

namespace tessel::demo::testing {
namespace {

using namespace platform;

// Adds a running output to DemoTest, so a second thread works on the engine while a test looks at
// it. Fields which that thread writes are therefore read through atomic_ref, here and in Now.
class WithOutput : public DemoTest {
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        previous = std::filesystem::current_path();
        // The keys write test.as and test.am by relative name, so the test runs inside its
        // temporary folder.
        std::filesystem::current_path(home.path());
        SetEffectVoiceCount(5);
        ASSERT_EQ(OpenOutput(nullptr, demoSettings.mixingOptions, demoSettings.latencyMs), ENGINE_OK);
    }
    void TearDown() override
    {
        // The output is stopped first, since a voice may still be playing the sample that is freed
        // next.
        CloseOutput();
        FreeSampleFile(currentEffectSample);
        std::filesystem::current_path(previous);
        DemoTest::TearDown();
    }
    void Key(char key) { MessageHook({dialog, WM_CHAR, static_cast<uintptr_t>(key), 0}); }

    void LoadEffectFile()
    {
        // 4.5 seconds of an 8-bit square wave: still playing when the test looks.
        constexpr uint32_t DATA = 100000;
        // 44 bytes of header and 100000 one-byte samples; at 22050 Hz that is 100000 / 22050, or
        // about 4.5 seconds.
        std::vector<uint8_t> wav(44 + DATA);
        BuildWavHeader(wav.data(), 22050, 1, 8, DATA);
        // The level changes every 25 samples, so a full wave takes 50 and the tone is 22050 / 50 =
        // 441 Hz. 0x40 and 0xC0 lie equally far from 0x80, the middle of unsigned 8-bit sound.
        for (uint32_t i = 0; i < DATA; ++i)
            wav[44 + i] = (i / 25) % 2 ? 0xC0 : 0x40;
        WriteBytes(home.File("effect.wav"), wav);
        std::strcpy(effectFileName, home.File("effect.wav").c_str());
        LoadEffect();
        ASSERT_NE(currentEffectSample, nullptr);
    }

    // The active effect voices that play `sample`.
    std::vector<VoiceRecord*> VoicesOf(const SampleRecord* sample)
    {
        std::vector<VoiceRecord*> found;
        for (int slot = 0; slot < engine.effectVoiceCount; ++slot) {
            VoiceRecord& voice = engine.voices[slot];
            // Compares the sample by address only and does not read through it, so a caller may
            // pass a pointer to a sample that has since been freed.
            if (std::atomic_ref<uint8_t>(voice.active).load() != 0 && voice.sample == sample)
                found.push_back(&voice);
        }
        return found;
    }

    std::filesystem::path previous;
};

// The timer thread writes these while the output runs.
template <class T>
T Now(T& field)
{
    return std::atomic_ref<T>(field).load();
}

EchoParams DemoEcho()
{
    return {0, 0, 45, 6000, {{120, 20}, {131, 19}, {242, 18}, {353, 17}, {464, 16}, {575, 15}}};
}

TEST_F(WithOutput, EveryFormatChangeRestartsTheOutputWithTheEchoOff)
{
    // The order decides the final state checked below: stereo comes after mono and 16-bit after
    // 8-bit, so the later one of each pair is what remains.
    for (int id : {ID_MONO, ID_STEREO, ID_8BIT, ID_16BIT, ID_RATE_22050, ID_INTERPOLATION,
                   ID_DIRECTSOUND}) {
        EchoParams echo = DemoEcho();
        SetEcho(&echo);
        // The echo must be seen to be on before the command, or finding it off afterwards would
        // prove nothing.
        ASSERT_NE(std::atomic_ref<EchoConfig*>(engine.echo.config).load(), nullptr);
        EXPECT_EQ(Command(id), 1);
        EXPECT_EQ(Now(engine.outputRunning), 1) << id;
        EXPECT_EQ(std::atomic_ref<EchoConfig*>(engine.echo.config).load(), nullptr) << id;
    }
    // The buttons show what runs: 22050 Hz, mono was undone by stereo, 16-bit last.
    EXPECT_EQ(Control(ID_RATE_22050).checked, 1);
    EXPECT_EQ(Control(ID_STEREO).checked, 1);
    EXPECT_EQ(Control(ID_16BIT).checked, 1);
    EXPECT_NE(Control(ID_DRIVER_TEXT).text, "");
}

TEST_F(WithOutput, LoadMusicWaitsForTheFadeOutThenLoadsTheNextSong)
{
    WriteModFile(home.File("one.mod"), "one", 1);
    WriteModFile(home.File("two.mod"), "two", 1);
    std::strcpy(musicFileName, home.File("one.mod").c_str());
    LoadMusic();
    // The deadline turns a fade that never moves into a failed test instead of an endless wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the full volume of 128, so that the second load has a sounding song to fade out.
    while (std::atomic_ref<uint8_t>(engine.song.globalVolume).load() < 128 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Now(engine.song.globalVolume), 128) << "the fade-in never ran";

    std::strcpy(musicFileName, home.File("two.mod").c_str());
    LoadMusic();
    // The name is checked without waiting, so LoadMusic must have finished both the fade-out and
    // the load when it returns. The target of 128 below shows that the new song is set to fade in
    // again.
    EXPECT_STREQ(engine.song.songName, "two");
    EXPECT_EQ(Now(engine.playing), 1);
    EXPECT_EQ(Now(engine.musicVolumeTarget), 128);
}

TEST_F(WithOutput, LoadingAnotherEffectLeavesNoVoiceOnTheFreedSample)
{
    LoadEffectFile();
    // Kept only as an address to compare with, because the second LoadEffect frees what it points
    // to.
    SampleRecord* first = currentEffectSample;
    Key('1');
    Key('2');
    ASSERT_EQ(VoicesOf(first).size(), 2u);
    LoadEffect();
    EXPECT_NE(currentEffectSample, nullptr);
    EXPECT_TRUE(VoicesOf(first).empty());
}

TEST_F(WithOutput, TestKeysPlayWithTheirPansAndKeyFourStopsThem)
{
    LoadEffectFile();
    // In this table owner 0 does not stand for a stamp of 0: it means any stamp other than
    // OWNER_PROTECTED, as the comparison below spells out.
    const struct { char key; uint8_t pan; uint32_t owner; } plays[] = {
        {'1', 0, OWNER_PROTECTED}, {'2', 32, 0}, {'9', 160, 0}};
    for (const auto& play : plays) {
        size_t before = VoicesOf(currentEffectSample).size();
        Key(play.key);
        std::vector<VoiceRecord*> voices = VoicesOf(currentEffectSample);
        // The earlier voices still sound, as the sample lasts longer than the loop, so each key
        // must add exactly one.
        ASSERT_EQ(voices.size(), before + 1) << play.key;
        bool found = false;
        // The slot the new voice took is not known, so any voice with the right pan and owner will
        // do. The three pans differ, so an earlier voice cannot be mistaken for the new one.
        for (VoiceRecord* voice : voices)
            found = found || (voice->pan == play.pan &&
                              (play.owner == 0 ? voice->ownerStamp != OWNER_PROTECTED
                                               : voice->ownerStamp == play.owner));
        EXPECT_TRUE(found) << play.key;
    }
    Key('4');
    // All three voices must be gone, including the one that key 1 started with the protected
    // stamp.
    EXPECT_TRUE(VoicesOf(currentEffectSample).empty());
    Key('4');  // stopping stopped voices again is harmless
    Key('3');
    ASSERT_EQ(VoicesOf(currentEffectSample).size(), 1u);
    EXPECT_EQ(VoicesOf(currentEffectSample)[0]->pan, 64);
}

TEST_F(WithOutput, KeysFiveAndSixSaveTheEffectAndTheSong)
{
    LoadEffectFile();
    WriteModFile(home.File("song.mod"), "saved", 1);
    std::strcpy(musicFileName, home.File("song.mod").c_str());
    LoadMusic();
    Key('5');
    Key('6');
    for (const char* name : {"test.as", "test.am"}) {
        std::ifstream in(name, std::ios::binary);
        // Starts as zeros, so a file shorter than four bytes compares unequal to RIFF instead of
        // leaving stray characters.
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), "RIFF") << name;
        EXPECT_GT(std::filesystem::file_size(name), 64u) << name;
    }
    // Called without a file name, the writer must return the same size as the file that key 5
    // produced.
    EXPECT_EQ(std::filesystem::file_size("test.as"),
              SaveSampleFile(currentEffectSample, nullptr, IO_FILE, 0));
}

// A device that plays 8 and 16-bit mono at 11,025 Hz only.
int SmallCaps(platform::WaveOutCaps* caps)
{
    caps->channels = 1;
    caps->formats = platform::WAVE_FORMAT_1M08 | platform::WAVE_FORMAT_1M16;
    return platform::WAVE_OK;
}

int SmallQuery(const platform::PcmWaveFormat* format)
{
    // Refuses other channel counts and rates itself and leaves the rest of the format to the null
    // device. A request for 22050 Hz thus fails, and one for 11025 Hz in mono is passed on.
    return format->channels == 1 && format->samplesPerSec == 11025
               ? platform::NullWaveOut()->queryFormat(format)
               : platform::WAVE_ERR_BAD_FORMAT;
}

const platform::WaveOutBackend* SmallDevice()
{
    // Built once, on the first call, and kept until the program ends, so the returned pointer
    // stays valid while the backend is installed. The functions not replaced here remain those of
    // the null device.
    static platform::WaveOutBackend device = [] {
        platform::WaveOutBackend d = *platform::NullWaveOut();
        d.getCaps = SmallCaps;
        d.queryFormat = SmallQuery;
        return d;
    }();
    return &device;
}

TEST_F(WithOutput, ADeviceThatCanDoLessKeepsTheRequestAndShowsWhatRuns)
{
    // The output from SetUp is closed while the backend that opened it is still installed. The end
    // of the test keeps the same order for the small device.
    CloseOutput();
    const platform::WaveOutBackend* previousDevice = platform::SetWaveOutBackend(SmallDevice());
    Command(ID_RATE_22050);
    // The setting keeps the rate the user asked for, while the engine and the buttons show the
    // 11025 Hz the device agreed to.
    EXPECT_EQ(demoSettings.mixingRate, 22050u);
    EXPECT_EQ(Now(engine.mixRate), 11025u);
    EXPECT_EQ(Control(ID_RATE_11025).checked, 1);
    EXPECT_EQ(Control(ID_RATE_22050).checked, 0);

    Command(ID_STEREO);
    EXPECT_EQ(demoSettings.mixingOptions & MIX_STEREO, MIX_STEREO);  // asked again next time
    EXPECT_EQ(Control(ID_MONO).checked, 1);
    EXPECT_EQ(Control(ID_STEREO).checked, 0);
    CloseOutput();
    platform::SetWaveOutBackend(previousDevice);
}

}  // namespace
}  // namespace tessel::demo::testing
