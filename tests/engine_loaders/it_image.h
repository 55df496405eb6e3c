// IT module images built in code for the loader and playback tests: the
// song's header, instruments, samples and packed patterns as the format lays
// them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "loader_fixture.h"

// Describes an IT module as plain structs and turns it into file bytes. A test fills an ItSong
// with instruments, samples and packed patterns; BuildIt lays it out as a header, three offset
// tables and the blocks they point to, and enters each offset once the block's place is known.
// Values are stored as given and not checked against each other, so inconsistent modules can be
// described too. RenderRowPeaks plays whatever song is loaded, so an image has to be loaded before
// it runs.
struct ItSample {
    bool valid = true;
    uint8_t flags = 0x01;  // has data
    uint8_t convert = 0x01;  // signed
    uint8_t pan = 0;
    uint8_t volume = 64;
    uint8_t globalVolume = 64;
    // Counted in values, not bytes: a 16-bit sample (flag 0x02) of length 100 needs 200 bytes in
    // `data`. The loop end is exclusive, so a loop over all of 32 values ends at 32.
    uint32_t length = 0, loopStart = 0, loopEnd = 0, c5Speed = 8363;
    std::vector<uint8_t> data;
    std::string name = "sample";
};

// `points` is written as it stands and not taken from `nodes`, so a caller sets both to agree.
struct ItEnvelope {
    uint8_t flags = 0, points = 0, loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
    std::vector<std::pair<int, unsigned>> nodes;  // value, tick
};

struct ItInstrument {
    bool valid = true;
    uint8_t keyboard[120] = {};  // sample number per note
    // Either empty or 120 long, as BuildIt reads an entry for every key once there are any.
    std::vector<uint8_t> notes;  // note played per key; empty: the key itself
    uint16_t fadeout = 0;
    uint8_t newNoteAction = 0, duplicateCheck = 0, duplicateAction = 0;
    uint8_t globalVolume = 128;
    uint8_t filterCutoff = 0, filterResonance = 0;  // bit 7: the instrument sets it
    uint8_t defaultPan = 0xA0;  // bit 7: none
    int8_t pitchPanSeparation = 0;
    uint8_t pitchPanCentre = 60, randomVolume = 0, randomPan = 0;
    ItEnvelope volume, pan, pitch;
};

// `packed` holds encoded rows, each closed by a zero byte, and `rows` is not derived from it. An
// entry is a channel number with bit 7 set, a mask, then what the mask announces: 1 note, 2
// instrument, 4 volume, 8 command and parameter.
struct ItPattern {
    unsigned rows = 64;
    std::vector<uint8_t> packed;
};

struct ItSong {
    uint16_t flags = 0x08;  // linear slides, sample mode
    uint8_t mixVolume = 48;
    std::vector<uint8_t> orders = {0, 255};
    std::vector<uint8_t> pans = std::vector<uint8_t>(64, 32);
    std::vector<uint8_t> channelVolumes = std::vector<uint8_t>(64, 64);
    std::vector<ItInstrument> instruments;
    std::vector<ItSample> samples;
    std::vector<ItPattern> patterns;
    std::vector<bool> patternMissing;
};

inline void PutEnvelope(Image& im, size_t at, const ItEnvelope& e)
{
    im.Put8(at, e.flags);
    im.Put8(at + 1, e.points);
    im.Put8(at + 2, e.loopStart);
    im.Put8(at + 3, e.loopEnd);
    im.Put8(at + 4, e.sustainStart);
    im.Put8(at + 5, e.sustainEnd);
    // A node takes three bytes, a signed value (-32 becomes 0xE0) and a 16-bit tick. Envelopes lie
    // 82 bytes apart in an instrument, so 25 nodes fit: 6 + 3 * 25 = 81.
    for (size_t k = 0; k < e.nodes.size(); ++k) {
        im.Put8(at + 6 + 3 * k, static_cast<uint8_t>(e.nodes[k].first));
        im.Put16(at + 7 + 3 * k, e.nodes[k].second);
    }
}

inline Image BuildIt(const ItSong& s)
{
    Image im;
    im.PutText(0, "IMPM");
    im.PutText(4, "it test song");
    im.Put16(32, static_cast<unsigned>(s.orders.size()));
    im.Put16(34, static_cast<unsigned>(s.instruments.size()));
    im.Put16(36, static_cast<unsigned>(s.samples.size()));
    im.Put16(38, static_cast<unsigned>(s.patterns.size()));
    im.Put16(40, 0x0214);
    im.Put16(42, 0x0214);
    im.Put16(44, s.flags);
    im.Put8(48, 100);
    im.Put8(49, s.mixVolume);
    // Three ticks a row at tempo 135: a tick lasts 2.5 / 135 s, so a row takes 2,450 frames at
    // 44,100 Hz.
    im.Put8(50, 3);
    im.Put8(51, 135);
    im.PutBytes(64, s.pans);
    im.PutBytes(128, s.channelVolumes);
    im.PutBytes(192, s.orders);
    size_t instrumentOffsets = 192 + s.orders.size();
    size_t sampleOffsets = instrumentOffsets + 4 * s.instruments.size();
    size_t patternOffsets = sampleOffsets + 4 * s.samples.size();
    // The tables get their space first, so that blocks appended at the end land behind them. With
    // two orders and one instrument, sample and pattern, the tables start at 194, 198 and 202 and
    // the first block at 206.
    im.bytes.resize(patternOffsets + 4 * s.patterns.size());
    for (size_t i = 0; i < s.instruments.size(); ++i) {
        const ItInstrument& ins = s.instruments[i];
        size_t at = im.bytes.size();
        im.Put32(instrumentOffsets + 4 * i, static_cast<uint32_t>(at));
        im.bytes.resize(at + 554);
        if (ins.valid) im.PutText(at, "IMPI");
        im.Put8(at + 17, ins.newNoteAction);
        im.Put8(at + 18, ins.duplicateCheck);
        im.Put8(at + 19, ins.duplicateAction);
        im.Put16(at + 20, ins.fadeout);
        im.Put8(at + 22, static_cast<uint8_t>(ins.pitchPanSeparation));
        im.Put8(at + 23, ins.pitchPanCentre);
        im.Put8(at + 24, ins.globalVolume);
        im.Put8(at + 25, ins.defaultPan);
        im.Put8(at + 26, ins.randomVolume);
        im.Put8(at + 27, ins.randomPan);
        im.PutText(at + 32, ("instrument " + std::to_string(i + 1)).c_str());
        // The 120 pairs of note and sample fill bytes 64 to 303, right up to the volume envelope
        // at 304.
        for (unsigned n = 0; n < 120; ++n) {
            im.Put8(at + 64 + 2 * n, ins.notes.empty() ? n : ins.notes[n]);
            im.Put8(at + 65 + 2 * n, ins.keyboard[n]);
        }
        im.Put8(at + 58, ins.filterCutoff);
        im.Put8(at + 59, ins.filterResonance);
        PutEnvelope(im, at + 304, ins.volume);
        PutEnvelope(im, at + 386, ins.pan);
        PutEnvelope(im, at + 468, ins.pitch);
    }
    std::vector<size_t> headers;
    for (size_t k = 0; k < s.samples.size(); ++k) {
        const ItSample& smp = s.samples[k];
        size_t at = im.bytes.size();
        headers.push_back(at);
        im.Put32(sampleOffsets + 4 * k, static_cast<uint32_t>(at));
        im.bytes.resize(at + 80);
        if (smp.valid) im.PutText(at, "IMPS");
        im.Put8(at + 17, smp.globalVolume);
        im.Put8(at + 18, smp.flags);
        im.Put8(at + 19, smp.volume);
        im.PutText(at + 20, smp.name.c_str());
        im.Put8(at + 46, smp.convert);
        im.Put8(at + 47, smp.pan);
        im.Put32(at + 48, smp.length);
        im.Put32(at + 52, smp.loopStart);
        im.Put32(at + 56, smp.loopEnd);
        im.Put32(at + 60, smp.c5Speed);
    }
    for (size_t k = 0; k < s.samples.size(); ++k) {
        // The data follow all the headers, so each header gets its data offset only now. The size
        // has to be read before PutBytes appends, while it still marks where this sample starts.
        im.Put32(headers[k] + 72, static_cast<uint32_t>(im.bytes.size()));
        im.PutBytes(im.bytes.size(), s.samples[k].data);
    }
    for (size_t p = 0; p < s.patterns.size(); ++p) {
        // The table entry stays zero, which the format reads as an empty pattern of 64 rows.
        // Patterns beyond the end of `patternMissing` are written.
        if (p < s.patternMissing.size() && s.patternMissing[p]) continue;
        size_t at = im.bytes.size();
        im.Put32(patternOffsets + 4 * p, static_cast<uint32_t>(at));
        im.Put16(at, static_cast<unsigned>(s.patterns[p].packed.size()));
        im.Put16(at + 2, s.patterns[p].rows);
        im.Put32(at + 4, 0);
        im.PutBytes(at + 8, s.patterns[p].packed);
    }
    return im;
}

// The loudest value of each row of `rowFrames` frames rendered from the song's
// start (stereo 16-bit at `rate`); the whole render goes to `all` when given.
inline std::vector<int> RenderRowPeaks(unsigned rows, uint32_t rate, uint32_t rowFrames, std::vector<int16_t>* all)
{
    using namespace tessel;
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, rate), ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    std::vector<int> peaks;
    // Reused for each row, as rendering goes on where the last call ended. A peak belongs to one
    // row only if `rowFrames` matches the song's speed and tempo.
    std::vector<int16_t> frames(2 * rowFrames);
    for (unsigned row = 0; row < rows; ++row) {
        EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(frames.data()), rowFrames), ENGINE_OK);
        int peak = 0;
        // Widened to int first, since -32768 has no positive counterpart in 16 bits.
        for (int16_t v : frames) peak = std::max(peak, v < 0 ? -int{v} : int{v});
        peaks.push_back(peak);
        if (all) all->insert(all->end(), frames.begin(), frames.end());
    }
    StopMusic();
    StopOfflineRender();
    return peaks;
}
