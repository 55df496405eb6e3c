// Builders of small STM, MTM, 669, FAR, PTM and ULT images in memory. Each fills
// only what a test sets; sample data values are (slot * 16 + index) so a test
// can tell which bytes a loader read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "loader_fixture.h"

using Cell = std::vector<uint8_t>;

// The sum is cut to one byte: slot 1, index 3 gives 19. Values repeat after 256, so slot 16 looks
// like slot 0, and index 16 of slot 0 equals index 0 of slot 1.
inline uint8_t SampleByte(unsigned slot, unsigned index) { return static_cast<uint8_t>(slot * 16 + index); }

// The index restarts at 0 on each call, so a test finds byte i of a sample at SampleByte(slot, i)
// whatever came before it in the image.
inline void AppendSampleData(std::vector<uint8_t>& out, unsigned slot, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i) out.push_back(SampleByte(slot, i));
}

// Needed before a position is stored in 16-byte units, as a start between two multiples could not
// be expressed. An aligned image is left as it is.
inline void PadTo16(std::vector<uint8_t>& out)
{
    while (out.size() % 16) out.push_back(0);
}

// ---------------------------------------------------------------- STM

struct StmImage {
    // Tests fill this by position, as in {20, 4, 12, 50, 8000}, so the order of the fields
    // matters.
    struct Sample {
        unsigned length = 0, loopStart = 0, loopEnd = 0xFFFF, volume = 64, c5Speed = 8363;
        bool beyondEnd = false;  // data position past the end of the image
    };
    std::string name = "stm song";
    unsigned globalVolume = 32;
    unsigned tempo = 0x60;
    unsigned version = 21;  // the minor version of 2.xx
    // 99 ends the song. Bytes also fills the unused order slots with it.
    std::vector<uint8_t> orders = {0, 99};
    unsigned patterns = 1;
    Sample samples[31];
    std::map<std::array<unsigned, 3>, Cell> cells;  // {pattern, row, channel}

    // A second call for the same place replaces the first. Bytes copies four bytes to an offset
    // worked out from the key, so the cell needs four bytes, p must be below patterns, row below
    // 64 and c below 4.
    void SetCell(unsigned p, unsigned row, unsigned c, Cell cell) { cells[{p, row, c}] = cell; }

    // Lays out 48 header bytes, 31 sample headers of 32 bytes, 128 orders at 1040 and the patterns
    // at 1168. The sample data follows, and its positions are known only as it is appended.
    std::vector<uint8_t> Bytes() const
    {
        // A pattern takes 64 rows * 4 channels * 4 bytes = 1024.
        std::vector<uint8_t> out(1168 + 1024 * patterns, 0);
        // Empty cells are FF 01 80 00 in this format: no note, volume 65 (none).
        for (size_t i = 1168; i < out.size(); i += 4) out[i] = 0xFF, out[i + 1] = 0x01, out[i + 2] = 0x80;
        PutText(out, 0, name);
        PutText(out, 20, "!Scream!");
        out[28] = 0x1A, out[29] = 2, out[30] = 2, out[31] = static_cast<uint8_t>(version), out[32] = static_cast<uint8_t>(tempo);
        out[33] = static_cast<uint8_t>(patterns);
        out[34] = static_cast<uint8_t>(globalVolume);
        for (size_t i = 0; i < 128; ++i) out[1040 + i] = i < orders.size() ? orders[i] : 99;
        // Must run after the fill with empty cells, which would otherwise wipe these out. Cell {1,
        // 3, 3} lands at 1168 + 1024 + 48 + 12 = 2252.
        for (const auto& [at, cell] : cells)
            for (size_t k = 0; k < 4; ++k) out[1168 + at[0] * 1024 + at[1] * 16 + at[2] * 4 + k] = cell[k];
        // All 31 headers are filled, even for samples of length 0, which get a name and a position
        // but add no data.
        for (unsigned s = 0; s < 31; ++s) {
            const Sample& m = samples[s];
            size_t h = 48 + 32 * s;
            PutText(out, h, "sample" + std::to_string(s));
            PadTo16(out);
            // The padding has to come first so that the division is exact: with one pattern,
            // sample 0 starts at 2192 and stores 137. The 0xF000 stands for byte 983040, far past
            // a small image; the data is still appended, only the header points elsewhere.
            Put16(out, h + 14, static_cast<unsigned>(m.beyondEnd ? 0xF000 : out.size() / 16));
            Put16(out, h + 16, m.length);
            Put16(out, h + 18, m.loopStart);
            Put16(out, h + 20, m.loopEnd);
            out[h + 22] = static_cast<uint8_t>(m.volume);
            Put16(out, h + 24, m.c5Speed);
            AppendSampleData(out, s, m.length);
        }
        return out;
    }
};

// ---------------------------------------------------------------- MTM

struct MtmImage {
    struct Sample {
        uint32_t length = 0, loopStart = 0, loopEnd = 0;
        unsigned finetune = 0, volume = 64, attribute = 0;
    };
    std::string name = "mtm song";
    // Stored as given and not worked out from orders, so a test with a longer list sets both.
    unsigned lastOrder = 0;
    std::vector<uint8_t> orders = {0};
    std::vector<std::array<uint8_t, 192>> tracks;        // track t + 1
    // Needs at least one pattern, because the header stores the count less one.
    std::vector<std::array<uint16_t, 32>> patternTracks;  // per pattern, per channel
    uint8_t pans[32] = {};
    std::vector<Sample> samples;
    std::string comment;

    // A track whose row `row` holds the three bytes; returns its number.
    unsigned AddTrack(std::map<unsigned, Cell> rows)
    {
        // Starts as zeros, so rows not in the map stay zero. A track is 64 rows of 3 bytes; row 5
        // fills bytes 15 to 17. Rows must be below 64.
        std::array<uint8_t, 192> track{};
        for (const auto& [row, cell] : rows)
            for (size_t k = 0; k < 3; ++k) track[row * 3 + k] = cell[k];
        tracks.push_back(track);
        // The size after the push is the number of the new track, so numbers start at 1 and can go
        // straight into patternTracks.
        return static_cast<unsigned>(tracks.size());
    }

    // No section offsets are stored here: each part starts where the counts and sizes before it
    // end. The order of the appends is therefore the format itself: sample headers, orders,
    // tracks, track numbers, comment, sample data.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(66, 0);
        PutText(out, 0, "MTM");
        out[3] = 0x10;
        PutText(out, 4, name);
        Put16(out, 24, static_cast<unsigned>(tracks.size()));
        out[26] = static_cast<uint8_t>(patternTracks.size() - 1);
        out[27] = static_cast<uint8_t>(lastOrder);
        Put16(out, 28, static_cast<unsigned>(comment.size()));
        out[30] = static_cast<uint8_t>(samples.size());
        out[32] = 64;
        out[33] = 32;
        for (unsigned c = 0; c < 32; ++c) out[34 + c] = pans[c];
        for (const Sample& m : samples) {
            // Taken before the resize, so h is the start of the new header; the offsets below
            // count from it.
            size_t h = out.size();
            out.resize(h + 37, 0);
            PutText(out, h, "mtm sample");
            Put32(out, h + 22, m.length);
            Put32(out, h + 26, m.loopStart);
            Put32(out, h + 30, m.loopEnd);
            out[h + 34] = static_cast<uint8_t>(m.finetune);
            out[h + 35] = static_cast<uint8_t>(m.volume);
            out[h + 36] = static_cast<uint8_t>(m.attribute);
        }
        for (size_t i = 0; i < 128; ++i) out.push_back(i < orders.size() ? orders[i] : 0);
        for (const auto& track : tracks) out.insert(out.end(), track.begin(), track.end());
        // Each pattern adds 32 track numbers, low byte first, 64 bytes in all.
        for (const auto& numbers : patternTracks)
            for (uint16_t t : numbers) out.push_back(static_cast<uint8_t>(t)), out.push_back(static_cast<uint8_t>(t >> 8));
        out.insert(out.end(), comment.begin(), comment.end());
        for (size_t s = 0; s < samples.size(); ++s) AppendSampleData(out, static_cast<unsigned>(s), samples[s].length);
        return out;
    }
};

// ---------------------------------------------------------------- 669

struct Image669 {
    struct Sample {
        uint32_t length = 0, loopStart = 0, loopEnd = 0xFFFFF;
    };
    std::string message = "a 669 song";
    std::vector<Sample> samples;
    std::vector<uint8_t> orders = {0};
    unsigned patterns = 1;
    uint8_t tempos[128] = {};
    uint8_t breaks[128] = {};
    std::map<std::array<unsigned, 3>, Cell> cells;  // {pattern, row, channel}

    // Zero is not a useful default for these two arrays. 63 is the index of the last of a
    // pattern's 64 rows.
    Image669()
    {
        for (auto& b : breaks) b = 63;
        for (auto& t : tempos) t = 4;
    }
    // Cells here are three bytes, and a row has eight channels, so c must be below 8.
    void SetCell(unsigned p, unsigned row, unsigned c, Cell cell) { cells[{p, row, c}] = cell; }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(497, 0);
        PutText(out, 0, "if");
        // The message has offsets 2 to 109 to itself; the sample count follows at 110.
        PutText(out, 2, message);
        out[110] = static_cast<uint8_t>(samples.size());
        out[111] = static_cast<uint8_t>(patterns);
        // Unused slots get 255, since 0 would name the first pattern.
        for (size_t i = 0; i < 128; ++i) out[113 + i] = i < orders.size() ? orders[i] : 255;
        for (size_t i = 0; i < 128; ++i) out[241 + i] = tempos[i], out[369 + i] = breaks[i];
        for (const Sample& m : samples) {
            size_t h = out.size();
            out.resize(h + 25, 0);
            PutText(out, h, "smp.sam");
            Put32(out, h + 13, m.length);
            Put32(out, h + 17, m.loopStart);
            Put32(out, h + 21, m.loopEnd);
        }
        // The cells start after a variable number of 25-byte sample headers: with two samples, at
        // 497 + 50 = 547. Each pattern takes 64 * 8 * 3 = 1536 bytes.
        size_t cellBase = out.size();
        out.resize(cellBase + 1536 * patterns, 0);
        // Empty cells are FF FF FF in this format.
        for (size_t i = cellBase; i < out.size(); i += 3) out[i] = 0xFF, out[i + 1] = 0, out[i + 2] = 0xFF;
        for (const auto& [at, cell] : cells)
            for (size_t k = 0; k < 3; ++k) out[cellBase + at[0] * 1536 + at[1] * 24 + at[2] * 3 + k] = cell[k];
        for (size_t s = 0; s < samples.size(); ++s) AppendSampleData(out, static_cast<unsigned>(s), samples[s].length);
        return out;
    }
};

// ---------------------------------------------------------------- FAR

struct FarImage {
    struct Pattern {
        unsigned breakRow = 62, tempo = 4;
        // Sets how many bytes the pattern occupies, apart from breakRow. Rows used in cells must
        // be below it.
        unsigned storedRows = 64;
        std::map<std::array<unsigned, 2>, Cell> cells;  // {row, channel}
    };
    struct Sample {
        uint32_t length = 0, loopStart = 0, loopEnd = 0;
        unsigned type = 0, loopMode = 0;
    };
    std::string name = "far song";
    std::string text;
    unsigned speed = 4;
    uint8_t pans[16] = {};
    std::vector<uint8_t> orders = {0};
    unsigned songLength = 1;
    std::map<unsigned, Pattern> patterns;
    // The slots are limited by the 8-byte presence map that Bytes writes, one bit per slot.
    std::map<unsigned, Sample> samples;  // by slot, 0..63

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(98, 0);
        PutText(out, 0, "FAR\xFE");
        PutText(out, 4, name);
        out[44] = 13, out[45] = 10, out[46] = 26;
        // The offset of the first pattern: header, text and the 771-byte section of orders, counts
        // and pattern sizes. Without text it is 869.
        Put16(out, 47, static_cast<unsigned>(98 + text.size() + 771));
        out[49] = 0x10;
        out[75] = static_cast<uint8_t>(speed);
        for (unsigned c = 0; c < 16; ++c) out[76 + c] = pans[c];
        Put16(out, 96, static_cast<unsigned>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        size_t section = out.size();
        out.resize(section + 771, 0);
        for (size_t i = 0; i < 256; ++i) out[section + i] = i < orders.size() ? orders[i] : 0;
        out[section + 257] = static_cast<uint8_t>(songLength);
        // The map yields patterns by rising number, so their data lies in the same order as the
        // size table. A number not in the map keeps size 0 and has no data.
        for (const auto& [number, pattern] : patterns) {
            // Two leading bytes plus 16 channels * 4 bytes per row: 64 stored rows give 4098.
            unsigned size = 2 + pattern.storedRows * 64;
            Put16(out, section + 259 + 2 * number, size);
            size_t at = out.size();
            out.resize(at + size, 0);
            out[at] = static_cast<uint8_t>(pattern.breakRow);
            out[at + 1] = static_cast<uint8_t>(pattern.tempo);
            for (const auto& [rc, cell] : pattern.cells)
                for (size_t k = 0; k < 4; ++k) out[at + 2 + rc[0] * 64 + rc[1] * 4 + k] = cell[k];
        }
        uint8_t present[8] = {};
        // Slot 10 sets bit 2 of byte 1. The samples follow in the same rising order, without their
        // slot numbers, so the bits alone tell which is which.
        for (const auto& [slot, m] : samples) present[slot / 8] |= static_cast<uint8_t>(1u << (slot % 8));
        out.insert(out.end(), present, present + 8);
        // Each header is followed at once by its own data, unlike the other formats here, which
        // keep the data apart from the headers.
        for (const auto& [slot, m] : samples) {
            size_t h = out.size();
            out.resize(h + 48, 0);
            PutText(out, h, "far sample " + std::to_string(slot));
            Put32(out, h + 32, m.length);
            Put32(out, h + 38, m.loopStart);
            Put32(out, h + 42, m.loopEnd);
            out[h + 46] = static_cast<uint8_t>(m.type);
            out[h + 47] = static_cast<uint8_t>(m.loopMode);
            AppendSampleData(out, slot, m.length);
        }
        return out;
    }
};

// ---------------------------------------------------------------- PTM

struct PtmImage {
    struct Instrument {
        unsigned type = 1, volume = 64, c5Speed = 8363;
        uint32_t length = 0, loopStart = 0, loopEnd = 0;
    };
    std::string name = "ptm song";
    unsigned version = 0x0203;
    std::vector<uint8_t> orders = {0};
    unsigned channels = 4;
    uint8_t pans[32] = {};
    std::vector<Instrument> instruments;
    // Packed pattern bytes; each row's entries end with 0.
    std::vector<std::vector<uint8_t>> patterns;
    // Changes only the stored position; the pattern's bytes are still appended, so a test can
    // point a pattern anywhere.
    std::map<unsigned, unsigned> positionOverride;  // pattern -> position in 16-byte units

    // One packed pattern of 64 rows from rows of entry bytes.
    static std::vector<uint8_t> Pack(std::map<unsigned, std::vector<uint8_t>> rows)
    {
        // Rows missing from the map become a lone 0, so an empty map gives 64 zero bytes. Entries
        // must come without their closing 0, as an extra one would end another row and shift the
        // rest.
        std::vector<uint8_t> out;
        for (unsigned r = 0; r < 64; ++r) {
            auto it = rows.find(r);
            if (it != rows.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            out.push_back(0);
        }
        return out;
    }

    std::vector<uint8_t> Bytes() const
    {
        // The 608 bytes end with a table of 128 two-byte pattern positions from 352, so at most
        // 128 patterns fit.
        std::vector<uint8_t> out(608 + 80 * instruments.size(), 0);
        PutText(out, 0, name);
        out[28] = 0x1A;
        Put16(out, 29, version);
        Put16(out, 32, static_cast<unsigned>(orders.size()));
        Put16(out, 34, static_cast<unsigned>(instruments.size()));
        Put16(out, 36, static_cast<unsigned>(patterns.size()));
        Put16(out, 38, channels);
        PutText(out, 44, "PTMF");
        for (unsigned c = 0; c < 32; ++c) out[64 + c] = pans[c];
        for (size_t i = 0; i < 256; ++i) out[96 + i] = i < orders.size() ? orders[i] : 255;
        for (size_t p = 0; p < patterns.size(); ++p) {
            PadTo16(out);
            auto over = positionOverride.find(static_cast<unsigned>(p));
            Put16(out, 352 + 2 * p, over != positionOverride.end() ? over->second : static_cast<unsigned>(out.size() / 16));
            out.insert(out.end(), patterns[p].begin(), patterns[p].end());
        }
        for (size_t i = 0; i < instruments.size(); ++i) {
            const Instrument& m = instruments[i];
            size_t h = 608 + 80 * i;
            out[h] = static_cast<uint8_t>(m.type);
            out[h + 13] = static_cast<uint8_t>(m.volume);
            Put16(out, h + 14, m.c5Speed);
            Put32(out, h + 22, m.length);
            Put32(out, h + 26, m.loopStart);
            Put32(out, h + 30, m.loopEnd);
            PutText(out, h + 48, "ptm instrument " + std::to_string(i));
            PutText(out, h + 76, "PTMI");
            // Bit 0 of the type decides whether there is data. Without it the position stays 0,
            // though the length is stored as set.
            if (!(m.type & 1)) continue;
            PadTo16(out);
            // This is a plain byte offset, unlike the pattern positions above, which count 16-byte
            // units.
            Put32(out, h + 18, static_cast<uint32_t>(out.size()));
            AppendSampleData(out, static_cast<unsigned>(i), m.length);
        }
        return out;
    }
};

// ---------------------------------------------------------------- ULT

// One ULT event: note, instrument, the two commands, the second's and the first's parameter.
inline Cell Event(unsigned note, unsigned instrument, unsigned commands, unsigned second, unsigned first)
{
    // Five bytes, with the second command's parameter before the first's. Each argument keeps only
    // its low byte.
    return {static_cast<uint8_t>(note), static_cast<uint8_t>(instrument), static_cast<uint8_t>(commands),
            static_cast<uint8_t>(second), static_cast<uint8_t>(first)};
}

// Packs a run of equal rows into seven bytes: the 0xFC mark, the count and the event. The count
// must fit in a byte.
inline Cell Repeat(unsigned count, Cell event)
{
    Cell out = {0xFC, static_cast<uint8_t>(count)};
    out.insert(out.end(), event.begin(), event.end());
    return out;
}

// Rest(64) gives the same bytes as the track Bytes writes for a missing one.
inline Cell Rest(unsigned rows) { return Repeat(rows, Event(0, 0, 0, 0, 0)); }

struct UltImage {
    struct Sample {
        // dataStart and dataEnd count sample values, not bytes; flag 4 makes each value two bytes
        // wide.
        uint32_t loopStart = 0, loopEnd = 0, dataStart = 0, dataEnd = 0;
        unsigned volume = 255, flags = 0;
        int finetune = 0;
        unsigned speed = 8363;  // version 4 only
    };
    char version = '4';
    std::string title = "ult song";
    unsigned textLines = 1;
    std::vector<Sample> samples;
    std::vector<uint8_t> orders = {0};
    // Both must be at least 1, because the file stores them less one.
    unsigned channels = 1, patterns = 1;
    uint8_t pans[256] = {};  // one per channel, as many as the file may have
    // tracks[channel][pattern]: raw track bytes; a missing track is 64 empty events.
    std::map<std::array<unsigned, 2>, std::vector<uint8_t>> tracks;

    // Bytes of a track: single events, then one repeat filling the rest.
    static std::vector<uint8_t> Track(std::vector<Cell> events)
    {
        // Only joins the events, so the caller must make the rows add up to 64, for instance one
        // Event and then Rest(63).
        std::vector<uint8_t> out;
        for (const Cell& e : events) out.insert(out.end(), e.begin(), e.end());
        return out;
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(48, 0);
        PutText(out, 0, "MAS_UTrack_V00");
        // The version is an ASCII digit and completes the 14-character signature. The comparisons
        // below rely on the digits' order.
        out[14] = static_cast<uint8_t>(version);
        PutText(out, 15, title);
        out[47] = static_cast<uint8_t>(textLines);
        out.resize(48 + 32 * textLines, ' ');
        out.push_back(static_cast<uint8_t>(samples.size()));
        // From version 4 a two-byte speed sits at offset 62 and moves the finetune to 64, which
        // lengthens the header by two bytes.
        size_t headerSize = version >= '4' ? 66 : 64;
        for (const Sample& m : samples) {
            size_t h = out.size();
            out.resize(h + headerSize, 0);
            PutText(out, h, "ult sample");
            Put32(out, h + 44, m.loopStart);
            Put32(out, h + 48, m.loopEnd);
            Put32(out, h + 52, m.dataStart);
            Put32(out, h + 56, m.dataEnd);
            out[h + 60] = static_cast<uint8_t>(m.volume);
            out[h + 61] = static_cast<uint8_t>(m.flags);
            if (version >= '4') {
                Put16(out, h + 62, m.speed);
                // The mask keeps the two's complement form of a negative finetune: -1 is stored as
                // 0xFFFF.
                Put16(out, h + 64, static_cast<unsigned>(m.finetune) & 0xFFFF);
            } else {
                Put16(out, h + 62, static_cast<unsigned>(m.finetune) & 0xFFFF);
            }
        }
        for (size_t i = 0; i < 256; ++i) out.push_back(i < orders.size() ? orders[i] : 255);
        out.push_back(static_cast<uint8_t>(channels - 1));
        out.push_back(static_cast<uint8_t>(patterns - 1));
        // Versions before 3 have no pan bytes, and the tracks follow the pattern count directly.
        if (version >= '3')
            for (unsigned c = 0; c < channels; ++c) out.push_back(pans[c]);
        // Channels form the outer loop: all patterns of channel 0 come before the first of channel
        // 1. The key is {channel, pattern}, the reverse of the cell maps above.
        for (unsigned c = 0; c < channels; ++c) {
            for (unsigned p = 0; p < patterns; ++p) {
                auto it = tracks.find({c, p});
                if (it != tracks.end()) {
                    out.insert(out.end(), it->second.begin(), it->second.end());
                } else {
                    const uint8_t empty[7] = {0xFC, 64, 0, 0, 0, 0, 0};
                    out.insert(out.end(), empty, empty + 7);
                }
            }
        }
        for (size_t s = 0; s < samples.size(); ++s) {
            const Sample& m = samples[s];
            // The test keeps the unsigned subtraction from wrapping when the end is not past the
            // start; such a sample gets no data. A range of 100 to 110 with flag 4 gives 10 values
            // and 20 bytes.
            uint32_t values = m.dataEnd > m.dataStart ? m.dataEnd - m.dataStart : 0;
            AppendSampleData(out, static_cast<unsigned>(s), values * ((m.flags & 4) ? 2 : 1));
        }
        return out;
    }
};
