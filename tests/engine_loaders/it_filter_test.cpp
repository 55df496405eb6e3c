// IT's resonant filters in the tracker profile, heard in renders of small
// songs: the filter macros and the instrument's initial values low-pass a
// square wave by as much as a reference player does, the filter envelope moves
// the cutoff tick by tick, filtered and unfiltered voices add up in either
// order, the AM copy plays alike, and no cutoff and resonance at any rate runs
// away.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "it_image.h"
#include "loader_fixture.h"
#include "mixer/mixer.h"

using namespace tessel;

namespace {

class ItFilters : public EngineTest {};

constexpr uint32_t RATE = 44100;
constexpr unsigned CMD_S = 19, CMD_Z = 26;
constexpr double TICK_FRAMES = RATE * 5 / (2 * 135.0);  // tempo 135, as BuildIt writes it

// A looped square wave of 32 values played at 22,050 Hz: 689 Hz and its odd
// harmonics.
ItSample Square(int amplitude)
{
    ItSample s;
    s.flags = 0x01 | 0x10;
    s.length = s.loopEnd = 32;
    s.c5Speed = 22050;
    for (unsigned i = 0; i < 32; ++i) s.data.push_back(static_cast<uint8_t>(i < 16 ? amplitude : -amplitude));
    return s;
}
constexpr double FUNDAMENTAL = 22050 / 32.0;

// Row 0: channel 1 plays note 60 of instrument or sample 1 with the first
// command; each further command follows on the next row.
ItPattern Commands(const std::vector<std::pair<unsigned, unsigned>>& commands, unsigned channel = 1)
{
    ItPattern p;
    for (size_t row = 0; row < std::max<size_t>(commands.size(), 1); ++row) {
        const uint8_t mask = (row == 0 ? 0x03 : 0) | (row < commands.size() ? 0x08 : 0);
        if (mask) {
            p.packed.insert(p.packed.end(), {static_cast<uint8_t>(0x80 | channel), mask});
            if (row == 0) p.packed.insert(p.packed.end(), {60, 1});
            if (row < commands.size())
                p.packed.insert(p.packed.end(), {static_cast<uint8_t>(commands[row].first),
                                                 static_cast<uint8_t>(commands[row].second)});
        }
        p.packed.push_back(0);
    }
    return p;
}

// The left channel of `frames` stereo 16-bit frames of the loaded song.
std::vector<int16_t> RenderLeft(uint32_t frames, uint32_t rate = RATE)
{
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, rate), ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    std::vector<int16_t> stereo(2 * frames);
    EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(stereo.data()), frames), ENGINE_OK);
    StopOfflineRender();
    std::vector<int16_t> left(frames);
    for (uint32_t i = 0; i < frames; ++i) left[i] = stereo[2 * i];
    return left;
}

// The amplitude of one frequency over frames [from, to).
double Tone(const std::vector<int16_t>& pcm, double frequency, size_t from, size_t to)
{
    const double w = 2 * M_PI * frequency / RATE;
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        re += pcm[i] * std::cos(w * i);
        im += pcm[i] * std::sin(w * i);
    }
    return std::hypot(re, im) / static_cast<double>(to - from);
}

double Db(double ratio) { return 20 * std::log10(ratio); }

// The levels of the fundamental and the third and fifth harmonics, from half a
// second into the render on, against `reference`'s.
std::vector<double> HarmonicDrops(const std::vector<int16_t>& pcm, const std::vector<int16_t>& reference)
{
    std::vector<double> drops;
    for (double k : {1.0, 3.0, 5.0})
        drops.push_back(Db(Tone(pcm, k * FUNDAMENTAL, RATE / 2, RATE) /
                           Tone(reference, k * FUNDAMENTAL, RATE / 2, RATE)));
    return drops;
}

std::vector<int16_t> RenderSampleSong(const std::vector<std::pair<unsigned, unsigned>>& commands)
{
    ItSong song;
    song.samples = {Square(20)};
    song.patterns = {Commands(commands)};
    Image im = BuildIt(song);
    EXPECT_EQ(LoadImage(im), ENGINE_OK);
    std::vector<int16_t> pcm = RenderLeft(RATE);
    EXPECT_EQ(ReleaseSong(), ENGINE_OK);
    return pcm;
}

// The expected drops are those a reference player's renders of the same
// notes show (openmpt123, 44,100 Hz, linear interpolation).
TEST_F(ItFilters, MacrosLowPassASquareWaveAsTheReferenceDoes)
{
    const std::vector<int16_t> open = RenderSampleSong({{CMD_Z, 0x7F}});
    const struct {
        const char* what;
        std::vector<std::pair<unsigned, unsigned>> commands;
        double drops[3];  // dB at 1, 3 and 5 times the fundamental
    } cases[] = {
        {"Z60", {{CMD_Z, 0x60}}, {0.27, -2.10, -9.51}},
        {"Z40", {{CMD_Z, 0x40}}, {0.32, -15.82, -24.84}},
        {"Z20", {{CMD_Z, 0x20}}, {-12.25, -31.87, -40.64}},
        {"Z40 then Z8C (resonance 96)", {{CMD_Z, 0x40}, {CMD_Z, 0x8C}}, {9.67, -14.34, -24.07}},
        {"Z7F then Z8F (resonance 120)", {{CMD_Z, 0x7F}, {CMD_Z, 0x8F}}, {0.16, 1.59, 5.31}},
        // The default macros leave SF1's empty: Z20 then changes nothing.
        {"SF1 then Z20", {{CMD_S, 0xF1}, {CMD_Z, 0x20}}, {0, 0, 0}},
        {"Z20 then Z90 (an empty fixed macro)", {{CMD_Z, 0x20}, {CMD_Z, 0x90}}, {-12.25, -31.87, -40.64}},
    };
    for (const auto& c : cases) {
        const std::vector<double> drops = HarmonicDrops(RenderSampleSong(c.commands), open);
        // Drops beyond 30 dB come near the 16-bit floor of this quiet render.
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(drops[k], c.drops[k], c.drops[k] < -30 ? 1.5 : 0.5) << c.what << ", harmonic " << 2 * k + 1;
    }

    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    const std::vector<int16_t> classicOpen = RenderSampleSong({});
    const std::vector<double> classic = HarmonicDrops(RenderSampleSong({{CMD_Z, 0x20}}), classicOpen);
    for (double drop : classic) EXPECT_NEAR(drop, 0, 0.01) << "the classic profile plays no filter";
}

// An instrument mode song of one instrument playing the square wave.
ItSong InstrumentSong(const ItInstrument& instrument)
{
    ItSong song;
    song.flags = 0x0C;
    song.samples = {Square(20)};
    song.instruments = {instrument};
    for (unsigned n = 0; n < 120; ++n) song.instruments[0].keyboard[n] = 1;
    song.patterns = {Commands({})};
    return song;
}

TEST_F(ItFilters, InstrumentValuesAndTheFilterEnvelopeComeThroughAm)
{
    ItInstrument plain;
    plain.filterCutoff = 0x20;  // bit 7 clear: the instrument leaves the cutoff alone
    ItInstrument cutoff;
    cutoff.filterCutoff = 0x80 | 0x20;
    ItInstrument enveloped;
    // The filter envelope from the bottom (no cutoff) to the top (the whole
    // cutoff, here the channel's 127) over 24 ticks.
    enveloped.pitch = {0x81, 2, 0, 0, 0, 0, {{-32, 0}, {32, 24}}};
    ItInstrument resonant;
    resonant.filterCutoff = 0x80 | 0x40;
    resonant.filterResonance = 0x80 | 96;

    std::vector<int16_t> renders[4];
    const ItInstrument* instruments[4] = {&plain, &cutoff, &enveloped, &resonant};
    for (unsigned k = 0; k < 4; ++k) {
        Image im = BuildIt(InstrumentSong(*instruments[k]));
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        renders[k] = RenderLeft(RATE);
        ReloadThroughAm();
        EXPECT_EQ(RenderLeft(RATE), renders[k]) << k << ": the AM copy renders alike";
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
    EXPECT_NEAR(HarmonicDrops(renders[1], renders[0])[0], -12.25, 0.5) << "the instrument's cutoff";
    const std::vector<double> resonance = HarmonicDrops(renders[3], renders[0]);
    EXPECT_NEAR(resonance[0], 9.67, 0.5) << "the instrument's resonance";
    EXPECT_NEAR(resonance[1], -14.34, 0.5) << "the instrument's resonance";

    // Tick by tick the envelope opens the filter: quiet at first, rising while
    // the cutoff passes the fundamental, at the open filter's level by tick 24
    // (the reference: 24 dB between the first tick and that).
    const auto tickLevel = [&](unsigned tick) {
        double sum = 0;
        const auto from = static_cast<size_t>(tick * TICK_FRAMES), to = static_cast<size_t>((tick + 1) * TICK_FRAMES);
        for (size_t i = from; i < to; ++i) sum += static_cast<double>(renders[2][i]) * renders[2][i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    for (unsigned tick = 4; tick <= 12; tick += 4)
        EXPECT_GT(tickLevel(tick), tickLevel(tick - 4)) << "tick " << tick;
    EXPECT_NEAR(Db(tickLevel(0) / tickLevel(24)), -24, 3);
    EXPECT_NEAR(tickLevel(28), tickLevel(24), tickLevel(24) * 0.05) << "the envelope holds at its end";
}

// Voices are mixed from the highest slot down, the first heard one storing
// its frames: a filtered voice adds up with an unfiltered one to the sum of
// the two alone, whichever comes first.
TEST_F(ItFilters, FilteredAndUnfilteredVoicesAddUpInEitherOrder)
{
    for (unsigned filteredChannel : {1u, 2u}) {
        const auto render = [&](bool filtered, bool unfiltered) {
            ItSong song;
            song.samples = {Square(20)};
            ItPattern p;
            if (filtered) {
                const uint8_t channelByte = static_cast<uint8_t>(0x80 | filteredChannel);
                p.packed.insert(p.packed.end(), {channelByte, 0x0B, 60, 1, CMD_Z, 0x30});
            }
            if (unfiltered) {
                const uint8_t channelByte = static_cast<uint8_t>(0x80 | (3 - filteredChannel));
                p.packed.insert(p.packed.end(), {channelByte, 0x03, 67, 1});
            }
            p.packed.push_back(0);
            p.packed.insert(p.packed.end(), {0x83, 0x01, 72, 0});  // a silent third channel keeps the count
            song.patterns = {p};
            Image im = BuildIt(song);
            EXPECT_EQ(LoadImage(im), ENGINE_OK);
            std::vector<int16_t> pcm = RenderLeft(RATE / 4);
            EXPECT_EQ(ReleaseSong(), ENGINE_OK);
            return pcm;
        };
        const std::vector<int16_t> both = render(true, true), filtered = render(true, false),
                                   unfiltered = render(false, true);
        unsigned differing = 0;
        for (size_t i = 0; i < both.size(); ++i) differing += both[i] != filtered[i] + unfiltered[i];
        EXPECT_EQ(differing, 0u) << "filtered voice on channel " << filteredChannel;
    }
}

// Every cutoff and resonance at every rate gives a recursion whose poles lie
// inside the unit circle; at the extremes a loud burst through the filter dies
// away to silence, at every rate.
TEST_F(ItFilters, FiltersStayStableAtEveryCutoffResonanceAndRate)
{
    const uint32_t rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000};
    for (uint32_t rate : rates) {
        for (unsigned cutoff = 0; cutoff < 128; ++cutoff) {
            for (unsigned resonance = 0; resonance < 128; ++resonance) {
                VoiceFilter filter{};
                filter.cutoff = static_cast<uint8_t>(cutoff);
                filter.resonance = static_cast<uint8_t>(resonance);
                filter.envelope = 16384;
                MakeFilterCoefficients(filter, rate);
                // The stability triangle of y = g x + f1 y1 + f2 y2.
                const bool stable = std::isfinite(filter.gain) && std::fabs(filter.feedback2) < 1 &&
                                    std::fabs(filter.feedback1) < 1 - filter.feedback2;
                if (!stable) ADD_FAILURE() << rate << " Hz, cutoff " << cutoff << ", resonance " << resonance;
            }
        }
    }

    // A full-scale burst of 2,000 values, then silence the voice keeps playing.
    ItSample burst;
    burst.flags = 0x01 | 0x10;
    burst.length = burst.loopEnd = 48000;
    burst.c5Speed = 22050;
    for (unsigned i = 0; i < burst.length; ++i)
        burst.data.push_back(static_cast<uint8_t>(i >= 2000 ? 0 : (i / 16) % 2 ? 127 : -127));
    for (uint32_t rate : rates) {
        for (unsigned cutoff : {0u, 127u}) {
            for (unsigned resonance : {0u, 15u}) {
                ItSong song;
                song.mixVolume = 128;
                song.samples = {burst};
                song.patterns = {Commands({{CMD_Z, cutoff}, {CMD_Z, 0x80 + resonance}})};
                Image im = BuildIt(song);
                ASSERT_EQ(LoadImage(im), ENGINE_OK);
                const std::vector<int16_t> pcm = RenderLeft(rate * 2, rate);
                ASSERT_EQ(ReleaseSong(), ENGINE_OK);
                int loud = 0, tail = 0;
                for (size_t i = 0; i < rate / 10; ++i) loud = std::max(loud, std::abs(int{pcm[i]}));
                for (size_t i = rate * 3 / 2; i < pcm.size(); ++i) tail = std::max(tail, std::abs(int{pcm[i]}));
                const std::string what = std::to_string(rate) + " Hz, Z" + std::to_string(cutoff) + ", resonance " +
                                         std::to_string(resonance * 8);
                EXPECT_GT(loud, 0) << what;
                EXPECT_EQ(tail, 0) << what << ": the filter rings out";
            }
        }
    }
}

}  // namespace
