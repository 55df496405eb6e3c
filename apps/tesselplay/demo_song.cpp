// A short original tune: synthesized samples, a chord progression with bass,
// drums, an arpeggiated pad and a lead that slides, bends and wobbles. It uses
// arpeggio, portamento, tone portamento, vibrato, volume slides, a pattern loop
// and a pattern break, so a render of it exercises most of the player.
#include "demo_song.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tesselplay {

namespace {

constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
constexpr int PATTERN_BYTES = ROWS * CHANNELS * 4;

// Amiga periods of three octaves, C-1 upwards.
constexpr uint16_t PERIODS[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

enum Sample { NONE = 0, LEAD = 1, BASS = 2, KICK = 3, HAT = 4, PAD = 5 };

struct SampleData {
    std::string name;
    std::vector<int8_t> values;
    uint32_t loopStart = 0, loopLength = 0;  // in values; 0 = no loop
    uint8_t volume = 64;
};

std::vector<SampleData> MakeSamples()
{
    const double pi = std::acos(-1.0);
    std::vector<SampleData> samples(5);
    // A soft pulse: one cycle of 32 values.
    samples[0].name = "pulse lead";
    for (int i = 0; i < 32; ++i)
        samples[0].values.push_back(static_cast<int8_t>(i < 12 ? 90 : -70));
    samples[0].loopLength = 32;
    samples[0].volume = 44;
    // A saw for the bass, one cycle of 64.
    samples[1].name = "saw bass";
    for (int i = 0; i < 64; ++i)
        samples[1].values.push_back(static_cast<int8_t>(110 - i * 220 / 63));
    samples[1].loopLength = 64;
    samples[1].volume = 52;
    // A kick: a falling sine sweep that dies away.
    samples[2].name = "kick";
    double phase = 0;
    for (int i = 0; i < 3000; ++i) {
        phase += 2 * pi * (0.02 + 0.08 * std::exp(-i / 300.0));
        samples[2].values.push_back(static_cast<int8_t>(120 * std::exp(-i / 900.0) * std::sin(phase)));
    }
    // A hat: noise from a small generator, with a quick decay.
    samples[3].name = "hat";
    uint32_t noise = 12345;
    for (int i = 0; i < 1600; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double level = std::exp(-i / 250.0);
        const int white = static_cast<int>((noise >> 16) & 0xFF) - 128;
        samples[3].values.push_back(static_cast<int8_t>(white * level * 0.7));
    }
    samples[3].volume = 40;
    // A triangle pad, one cycle of 64.
    samples[4].name = "triangle pad";
    for (int i = 0; i < 64; ++i)
        samples[4].values.push_back(static_cast<int8_t>(i < 32 ? -100 + i * 200 / 31 : 100 - (i - 32) * 200 / 31));
    samples[4].loopLength = 64;
    samples[4].volume = 34;
    return samples;
}

struct Cell {
    int note = -1;  // index into PERIODS, -1 = none
    int sample = NONE;
    int effect = 0, param = 0;
};

using Pattern = Cell[ROWS][CHANNELS];

// Channel roles.
constexpr int CH_LEAD = 0, CH_BASS = 1, CH_DRUMS = 2, CH_PAD = 3;

// The progression: A minor, F major, C major, G major, 16 rows each; roots as
// indices into PERIODS (octave 1) and the arpeggio of the chord.
constexpr int ROOTS[4] = {9, 5, 0, 7};
constexpr int CHORD_ARPEGGIO[4] = {0x37, 0x47, 0x47, 0x47};

void Groove(Pattern& p, bool fill)
{
    for (int row = 0; row < ROWS; ++row) {
        const int bar = row / 16;
        if (row % 4 == 0)
            p[row][CH_BASS] = {ROOTS[bar], BASS, 0, 0};
        if (row % 4 == 2)
            p[row][CH_BASS] = {ROOTS[bar] + 12, BASS, 0xC, 0x20};
        if (row % 8 == 0 || (fill && row % 2 == 0 && row >= 48))
            p[row][CH_DRUMS] = {7, KICK, 0, 0};
        else if (row % 4 == 2)
            p[row][CH_DRUMS] = {24, HAT, 0, 0};
    }
}

void Pad(Pattern& p, bool fadeIn)
{
    for (int bar = 0; bar < 4; ++bar) {
        p[bar * 16][CH_PAD] = {ROOTS[bar] + 12, PAD, 0, CHORD_ARPEGGIO[bar]};
        for (int row = bar * 16 + 1; row < bar * 16 + 16; ++row)
            p[row][CH_PAD] = {-1, NONE, 0, CHORD_ARPEGGIO[bar]};
        if (fadeIn && bar == 0) {
            p[0][CH_PAD].effect = 0xC;
            p[0][CH_PAD].param = 4;
            for (int row = 1; row < 16; ++row)
                p[row][CH_PAD] = {-1, NONE, 0xA, 0x20};
        }
    }
}

// A lead phrase of eight notes per bar, relative to the chord root.
void Lead(Pattern& p, const int (&steps)[4][8], bool slides)
{
    for (int bar = 0; bar < 4; ++bar)
        for (int i = 0; i < 8; ++i) {
            const int row = bar * 16 + i * 2;
            const int step = steps[bar][i];
            if (step < 0)
                continue;
            p[row][CH_LEAD] = {ROOTS[bar] + 12 + step, LEAD, 0, 0};
            p[row + 1][CH_LEAD] = {-1, NONE, 4, 0x46};  // vibrato
        }
    if (slides) {
        // Bend into notes with tone portamento, slide down and up between phrases.
        p[6][CH_LEAD].effect = 3;
        p[6][CH_LEAD].param = 0x18;
        p[22][CH_LEAD].effect = 3;
        p[22][CH_LEAD].param = 0x10;
        p[31][CH_LEAD] = {-1, NONE, 2, 0x04};
        p[47][CH_LEAD] = {-1, NONE, 1, 0x03};
        p[62][CH_LEAD] = {-1, NONE, 0xA, 0x04};
        p[63][CH_LEAD] = {-1, NONE, 0xA, 0x04};
    }
}

void WritePattern(const Pattern& p, uint8_t* out)
{
    for (int row = 0; row < ROWS; ++row)
        for (int ch = 0; ch < CHANNELS; ++ch) {
            const Cell& c = p[row][ch];
            const int period = c.note >= 0 ? PERIODS[c.note] : 0;
            uint8_t* cell = out + (row * CHANNELS + ch) * 4;
            cell[0] = static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8));
            cell[1] = static_cast<uint8_t>(period & 0xFF);
            cell[2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
            cell[3] = static_cast<uint8_t>(c.param);
        }
}

void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

}  // namespace

std::vector<uint8_t> BuildDemoSong()
{
    static const int themeA[4][8] = {{0, 3, 7, 10, 7, 3, 0, -1},
                                     {4, 7, 12, 7, 4, 2, 0, -1},
                                     {7, 4, 2, 4, 7, 9, 7, -1},
                                     {2, 5, 7, 11, 14, 11, 7, 5}};
    static const int themeB[4][8] = {{12, -1, 10, 7, -1, 5, 3, 0},
                                     {7, -1, 9, 12, -1, 9, 7, 4},
                                     {4, 7, 9, 12, 14, 12, 9, 7},
                                     {5, 7, 11, 14, -1, 11, 7, 2}};
    Pattern patterns[5] = {};
    // 0: intro, the pad fading in over the groove; the song's speed is set here.
    Groove(patterns[0], false);
    Pad(patterns[0], true);
    patterns[0][0][CH_DRUMS].effect = 0xF;
    patterns[0][0][CH_DRUMS].param = 6;
    // 1: first theme.
    Groove(patterns[1], false);
    Pad(patterns[1], false);
    Lead(patterns[1], themeA, false);
    // 2: second theme with slides; its last bar plays twice through a pattern loop.
    Groove(patterns[2], true);
    Pad(patterns[2], false);
    Lead(patterns[2], themeB, true);
    patterns[2][48][CH_BASS].effect = 0xE;
    patterns[2][48][CH_BASS].param = 0x60;
    patterns[2][63][CH_BASS].effect = 0xE;
    patterns[2][63][CH_BASS].param = 0x61;
    // 3: a half-length break: drums and bass alone, cut short by a pattern break.
    Groove(patterns[3], true);
    patterns[3][32][CH_PAD] = {-1, NONE, 0xD, 0x00};
    // 4: the ending, everything sliding away.
    Groove(patterns[4], false);
    Pad(patterns[4], false);
    Lead(patterns[4], themeA, false);
    for (int row = 32; row < ROWS; ++row)
        for (int ch = 1; ch < CHANNELS; ++ch)
            if (patterns[4][row][ch].sample == NONE)
                patterns[4][row][ch] = {-1, NONE, 0xA, 0x02};
    patterns[4][63][CH_DRUMS] = {-1, NONE, 0xC, 0x00};

    const uint8_t orders[] = {0, 1, 2, 3, 1, 2, 4};
    const std::vector<SampleData> samples = MakeSamples();

    std::vector<uint8_t> image(1084 + 5 * PATTERN_BYTES, 0);
    const char title[] = "tessel demo";
    std::memcpy(image.data(), title, sizeof title - 1);
    for (size_t s = 0; s < samples.size(); ++s) {
        uint8_t* header = image.data() + 20 + 30 * s;
        std::memcpy(header, samples[s].name.data(), std::min<size_t>(22, samples[s].name.size()));
        Put16(header + 22, static_cast<uint32_t>(samples[s].values.size() / 2));
        header[25] = samples[s].volume;
        Put16(header + 26, samples[s].loopStart / 2);
        Put16(header + 28, samples[s].loopLength ? samples[s].loopLength / 2 : 1);
    }
    image[950] = sizeof orders;
    image[951] = 127;
    std::memcpy(image.data() + 952, orders, sizeof orders);
    std::memcpy(image.data() + 1080, "M.K.", 4);
    for (int p = 0; p < 5; ++p)
        WritePattern(patterns[p], image.data() + 1084 + p * PATTERN_BYTES);
    for (const SampleData& s : samples)
        image.insert(image.end(), s.values.begin(), s.values.begin() + (s.values.size() / 2) * 2);
    return image;
}

}  // namespace tesselplay
