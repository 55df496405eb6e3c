// Builds small MOD images in memory for the loader tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

// Lengths and loop points are in 16-bit words, as in the file: lengthWords = 4 gives 8 bytes of
// data.
struct ModSample {
    unsigned lengthWords = 0;
    unsigned finetune = 0;
    unsigned volume = 64;
    unsigned loopStartWords = 0;
    unsigned loopLengthWords = 0;
};

// Set `channels` before the first SetCell: a pattern gets its 64 * channels cells when it is
// created, and Bytes() reads that many from it.
struct ModImage {
    std::string title = "test song";
    std::string signature = "M.K.";
    unsigned channels = 4;
    unsigned songLength = 1;
    std::vector<uint8_t> orders = {0};
    ModSample samples[31];
    // patterns[p][row * channels + channel] = 4 cell bytes
    std::vector<std::vector<uint32_t>> patterns;

    void SetCell(unsigned pattern, unsigned row, unsigned channel, unsigned period,
                 unsigned instrument, unsigned effect, unsigned param)
    {
        while (patterns.size() <= pattern) patterns.emplace_back(64 * channels, 0);
        // Instrument 17, period 856, effect 12 and parameter 0x40 pack to 0x13581C40: the
        // instrument's bit 4 goes to the top digit, its low four bits behind the period.
        patterns[pattern][row * channels + channel] =
            ((instrument & 0x10) << 24) | ((period & 0xFFF) << 16) | ((instrument & 15) << 12) |
            ((effect & 15) << 8) | (param & 0xFF);
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(1084, 0);
        std::memcpy(out.data(), title.data(), title.size() < 20 ? title.size() : 20);
        for (int s = 0; s < 31; ++s) {
            uint8_t* h = out.data() + 20 + 30 * s;
            std::string name = "sample " + std::to_string(s + 1);
            std::memcpy(h, name.data(), name.size());
            const ModSample& m = samples[s];
            h[22] = uint8_t(m.lengthWords >> 8), h[23] = uint8_t(m.lengthWords);
            h[24] = uint8_t(m.finetune), h[25] = uint8_t(m.volume);
            h[26] = uint8_t(m.loopStartWords >> 8), h[27] = uint8_t(m.loopStartWords);
            h[28] = uint8_t(m.loopLengthWords >> 8), h[29] = uint8_t(m.loopLengthWords);
        }
        out[950] = uint8_t(songLength);
        unsigned highest = 0;
        // Orders past songLength count too, as the highest one decides how many patterns are
        // written: {0, 1, 0, 0, 40} gives 41.
        for (size_t i = 0; i < orders.size() && i < 128; ++i) {
            out[952 + i] = orders[i];
            if (orders[i] > highest) highest = orders[i];
        }
        // Copies four bytes whatever the string holds, so a signature needs at least four
        // characters.
        std::memcpy(out.data() + 1080, signature.data(), 4);
        for (unsigned p = 0; p <= highest; ++p) {
            for (unsigned i = 0; i < 64 * channels; ++i) {
                // A pattern that was ordered but never set is written as empty cells, which keeps
                // the sample data at its right offset.
                uint32_t cell = p < patterns.size() ? patterns[p][i] : 0;
                for (int k = 3; k >= 0; --k) out.push_back(uint8_t(cell >> (8 * k)));
            }
        }
        // Sample data counts up from 16 * s, so the second sample reads 16, 17, 18 and a misplaced
        // read shows at once.
        for (int s = 0; s < 31; ++s)
            for (unsigned i = 0; i < 2 * samples[s].lengthWords; ++i)
                out.push_back(uint8_t(s * 16 + i));
        return out;
    }
};
