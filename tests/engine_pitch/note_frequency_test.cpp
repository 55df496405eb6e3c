// Notes as heard: a song built here plays every note from C-1 to B-3 on one
// channel, and the frequency of each rendered note is measured from the output
// and held against the frequency the note's period stands for.
#include <cmath>
#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "engine_fixture.h"
#include "formats/playback.h"
#include "mod_builder.h"

using namespace tessel;

namespace {

constexpr unsigned NOTES = 36;
constexpr unsigned SPEED = 20;  // 20 ticks of 20 ms: 0.4 s a note
constexpr unsigned CYCLE = 64;  // sample values in one sine cycle
constexpr unsigned FIRST_NOTE = 48;  // the engine's note of C-1

const unsigned modPeriods[NOTES] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// One sine cycle looping as sample 1; the notes one a row from row 0, the
// speed set on the first.
std::vector<uint8_t> ScaleSong()
{
    ModImage image;
    image.samples[0].lengthWords = CYCLE / 2;
    image.samples[0].loopLengthWords = CYCLE / 2;
    for (unsigned i = 0; i < NOTES; ++i)
        image.SetCell(0, i, 0, modPeriods[i], 1, i == 0 ? 0xF : 0, i == 0 ? SPEED : 0);
    std::vector<uint8_t> bytes = image.Bytes();
    uint8_t* data = bytes.data() + bytes.size() - CYCLE;
    for (unsigned i = 0; i < CYCLE; ++i)
        data[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(100 * std::sin(2 * M_PI * i / CYCLE))));
    return bytes;
}

enum Family { MONO, STEREO, PACKED, PACKED_SHUFFLE };
const char* const familyNames[] = {"mono", "stereo", "packed", "packed shuffle"};

// How the song's notes become frequencies: as the MOD it is, its periods
// counting the PAL Amiga's clock, or switched after the load to the
// equal-tempered Amiga periods that S3M songs play (428 periods to 8363 Hz) or
// the linear frequencies that XM and IT songs play.
enum Tuning { MOD_PERIODS, AMIGA_PERIODS, LINEAR };
const char* const tuningNames[] = {"MOD periods", "Amiga periods", "linear"};

// The frequency of the tone of note i: its sample values a second over the
// values of one cycle.
double ExpectedFrequency(Tuning tuning, unsigned note)
{
    if (tuning == MOD_PERIODS)
        return 3546895.0 / modPeriods[note] / CYCLE;
    return 8363.0 * std::pow(2.0, (FIRST_NOTE + note - 60.0) / 12) / CYCLE;
}

bool Yes() { return true; }
bool No() { return false; }

struct Render {
    std::vector<int16_t> samples;  // the first channel
    std::vector<uint8_t> bytes;    // the whole output
    double rowFrames;
};

// Renders the song's notes at `rate` through one family in a profile and
// tuning; from a fresh engine, so that no render inherits the tick count of the
// one before.
Render RenderScale(const std::vector<uint8_t>& song, uint32_t rate, Family family, Tuning tuning, uint8_t profile)
{
    Render render;
    static const platform::CpuBackend gather = {Yes, No};
    static const platform::CpuBackend shuffle = {Yes, Yes};
    ShutdownEngine();
    EXPECT_EQ(InitEngine(), ENGINE_OK);
    EXPECT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
    EXPECT_EQ(LoadModule(const_cast<uint8_t*>(song.data()), IO_MEMORY, static_cast<uint32_t>(song.size())),
              ENGINE_OK);
    if (tuning == LINEAR)
        engine.song.songFlags &= static_cast<uint8_t>(~SONG_AMIGA_PERIODS);
    if (tuning == AMIGA_PERIODS)
        engine.playback.behaviours &= ~(PLAY_MOD_PERIODS | PLAY_PAL_CLOCK);
    engine.mmxPresent = family >= PACKED ? 1 : 0;
    platform::SetCpuBackend(family == PACKED_SHUFFLE ? &shuffle : &gather);
    const uint32_t channels = family == MONO ? 1 : 2;
    const int started = StartOfflineRender((channels == 2 ? MIX_STEREO : 0) | MIX_16BIT | MIX_INTERPOLATE, rate);
    platform::SetCpuBackend(nullptr);
    EXPECT_EQ(started, ENGINE_OK);
    StartMusic();
    // A tick is 2.5 / tempo seconds.
    render.rowFrames = SPEED * rate / 50.0;
    const auto frames = static_cast<uint32_t>(NOTES * render.rowFrames);
    render.bytes.resize(static_cast<size_t>(frames) * channels * 2);
    EXPECT_EQ(RenderOffline(render.bytes.data(), frames), ENGINE_OK);
    StopMusic();
    StopOfflineRender();
    ReleaseSong();
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t at = static_cast<size_t>(i) * channels * 2;
        render.samples.push_back(static_cast<int16_t>(render.bytes[at] | (render.bytes[at + 1] << 8)));
    }
    return render;
}

// The tone's frequency over [from, to): the rising zero crossings, each placed
// between its two samples, fitted to a line whose slope is the period.
double MeasuredFrequency(const std::vector<int16_t>& samples, size_t from, size_t to, uint32_t rate)
{
    std::vector<double> crossings;
    for (size_t i = from + 1; i < to; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + samples[i - 1] / double(samples[i - 1] - samples[i]));
    const size_t n = crossings.size();
    if (n < 8)
        return 0;
    double sumK = 0, sumT = 0, sumKK = 0, sumKT = 0;
    for (size_t k = 0; k < n; ++k) {
        sumK += k;
        sumT += crossings[k];
        sumKK += double(k) * k;
        sumKT += k * crossings[k];
    }
    const double period = (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
    return rate / period;
}

uint64_t Checksum(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

class NoteFrequencyTest : public EngineTest {};

// Each note's frequency in the tracker profile, as cents from the frequency of
// its period: the MOD's own period, or the equal-tempered scale from the
// sample's C5 speed for the other tunings.
TEST_F(NoteFrequencyTest, TrackerProfilePlaysEveryNoteWithinTwoCents)
{
    const std::vector<uint8_t> song = ScaleSong();
    for (const Tuning tuning : {MOD_PERIODS, AMIGA_PERIODS, LINEAR})
        for (const uint32_t rate : {11025u, 22050u, 44100u})
            for (const Family family : {MONO, STEREO, PACKED, PACKED_SHUFFLE}) {
                const Render render = RenderScale(song, rate, family, tuning, PROFILE_TRACKER);
                for (unsigned note = 0; note < NOTES; ++note) {
                    const auto from = static_cast<size_t>((note + 0.1) * render.rowFrames);
                    const auto to = static_cast<size_t>((note + 0.95) * render.rowFrames);
                    const double got = MeasuredFrequency(render.samples, from, to, rate);
                    ASSERT_GT(got, 0) << note;
                    const double cents = 1200 * std::log2(got / ExpectedFrequency(tuning, note));
                    EXPECT_LT(std::abs(cents), 2.0) << tuningNames[tuning] << " at " << rate << " Hz, "
                                                    << familyNames[family] << ": note " << note << " (period "
                                                    << modPeriods[note] << ") plays " << cents << " cents off";
                }
            }
}

// The classic profile plays the song to the byte as it always has: the
// checksums of the renders by the mixer of 8.8 steps alone, by linear setting,
// rate and family.
TEST_F(NoteFrequencyTest, ClassicProfileKeepsItsBytes)
{
    const uint64_t checksums[2][3][4] = {
        {{0xDA124D9924001E92ull, 0x3E2DE6E0D11E21B7ull, 0x8AE64CD08C797011ull, 0x8AE64CD08C797011ull},
         {0xE9D4755902146D9Eull, 0x7D87BEE985542600ull, 0x5CC1367909592B20ull, 0x5CC1367909592B20ull},
         {0x6AB479B5D61D3CEAull, 0x281865E144EE1DF6ull, 0xC21E67A3D0743336ull, 0xC21E67A3D0743336ull}},
        {{0x7AC6C2266E4DF964ull, 0xF4EA5B205BE9F047ull, 0x4F481F8DF6BEE39Dull, 0x4F481F8DF6BEE39Dull},
         {0x3485D3516D7A3306ull, 0x251609C9E35C9B23ull, 0x24A1EA86CB5203CFull, 0x24A1EA86CB5203CFull},
         {0xD51A9E47FCE27DF2ull, 0x6C7975CA65D93BDBull, 0x1FC13DBD7400D839ull, 0x1FC13DBD7400D839ull}},
    };
    const std::vector<uint8_t> song = ScaleSong();
    const uint32_t rates[3] = {11025, 22050, 44100};
    for (const Tuning tuning : {MOD_PERIODS, LINEAR})
        for (int r = 0; r < 3; ++r)
            for (const Family family : {MONO, STEREO, PACKED, PACKED_SHUFFLE}) {
                const Render render = RenderScale(song, rates[r], family, tuning, PROFILE_CLASSIC);
                EXPECT_EQ(Checksum(render.bytes), checksums[tuning == LINEAR][r][family])
                    << tuningNames[tuning] << " at " << rates[r] << " Hz, " << familyNames[family];
            }
}

}  // namespace
