// Helpers of the loader tests: module images built in code, loading them from
// memory, and the stored row-packed patterns read back as entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "sequencer/sequencer.h"
#include "tessel/engine.h"

// A little-endian file image that grows as fields are written past its end.
struct Image {
    std::vector<uint8_t> bytes;

    void Put8(size_t at, unsigned value)
    {
        if (bytes.size() < at + 1) bytes.resize(at + 1);
        bytes[at] = static_cast<uint8_t>(value);
    }
    void Put16(size_t at, unsigned value)
    {
        Put8(at, value);
        Put8(at + 1, value >> 8);
    }
    void Put32(size_t at, uint32_t value)
    {
        Put16(at, value & 0xFFFF);
        Put16(at + 2, value >> 16);
    }
    void PutBytes(size_t at, const std::vector<uint8_t>& data)
    {
        for (size_t i = 0; i < data.size(); ++i) Put8(at + i, data[i]);
    }
    void PutText(size_t at, const char* text) { PutBytes(at, std::vector<uint8_t>(text, text + std::strlen(text))); }
    unsigned Get16(size_t at) const { return bytes[at] | (bytes[at + 1] << 8); }
    // Pads to a multiple of `unit` and returns the new end.
    size_t Align(size_t unit)
    {
        bytes.resize((bytes.size() + unit - 1) / unit * unit);
        return bytes.size();
    }
};

inline int LoadImage(Image& image)
{
    return tessel::LoadModule(image.bytes.data(), tessel::IO_MEMORY,
                              static_cast<uint32_t>(image.bytes.size()));
}

// Saves the loaded song as AM, releases it and loads the copy in its place.
inline void ReloadThroughAm()
{
    std::vector<uint8_t> saved(tessel::SaveModule(nullptr, 0, 0));
    const auto size = static_cast<uint32_t>(saved.size());
    ASSERT_EQ(tessel::SaveModule(saved.data(), tessel::IO_MEMORY, size), size);
    ASSERT_EQ(tessel::ReleaseSong(), tessel::ENGINE_OK);
    ASSERT_EQ(tessel::LoadModule(saved.data(), tessel::IO_MEMORY, size), tessel::ENGINE_OK);
}

// One stored pattern entry; -1 marks a part the entry does not carry.
struct Entry {
    unsigned row;
    unsigned channel;
    int effect, param, instrument, note, volume;
    int second = -1, secondParam = -1;  // the cell's second command
};

inline std::vector<Entry> PatternEntries(const uint8_t* block)
{
    std::vector<Entry> entries;
    unsigned rows = block[0] + 1u;
    size_t at = 1;
    for (unsigned r = 0; r < rows; ++r) {
        // A second command stands before its channel's entry: both are one Entry.
        size_t secondOf[32];
        std::fill(std::begin(secondOf), std::end(secondOf), SIZE_MAX);
        while (uint8_t d = block[at++]) {
            if (d == 0x01) {
                Entry e = {r, block[at] & 31u, -1, -1, -1, -1, -1, block[at + 2], block[at + 1]};
                secondOf[e.channel] = entries.size();
                entries.push_back(e);
                at += 3;
                continue;
            }
            const unsigned channel = d & 31u;
            if (secondOf[channel] == SIZE_MAX) entries.push_back({r, channel, -1, -1, -1, -1, -1});
            Entry& e = secondOf[channel] == SIZE_MAX ? entries.back() : entries[secondOf[channel]];
            secondOf[channel] = SIZE_MAX;
            if (d & 0x80) {
                e.param = block[at++];
                e.effect = block[at++];
            }
            if (d & 0x40) {
                e.instrument = block[at++];
                e.note = block[at++];
            }
            if (d & 0x20) e.volume = block[at++];
        }
    }
    return entries;
}

// Row and note of every entry of pattern `number`, in order.
inline std::vector<std::pair<unsigned, int>> RowsAndNotes(unsigned number)
{
    std::vector<std::pair<unsigned, int>> out;
    for (const Entry& e : PatternEntries(tessel::engine.song.patternTable[number]))
        out.emplace_back(e.row, e.note);
    return out;
}

// The entries of pattern `number` in row `row`.
inline std::vector<Entry> RowEntries(unsigned number, unsigned row)
{
    std::vector<Entry> out;
    for (const Entry& e : PatternEntries(tessel::engine.song.patternTable[number]))
        if (e.row == row) out.push_back(e);
    return out;
}

// An entry in words, for failure messages.
inline std::string Describe(const Entry& e)
{
    return "row " + std::to_string(e.row) + " channel " + std::to_string(e.channel) + ": fx " +
           std::to_string(e.effect) + "/" + std::to_string(e.param) + " ins " +
           std::to_string(e.instrument) + " note " + std::to_string(e.note) + " vol " +
           std::to_string(e.volume) + " second " + std::to_string(e.second) + "/" +
           std::to_string(e.secondParam);
}

// What channel 0 plays after each of the loaded song's first `ticks` ticks.
struct ChannelTick {
    int volume, period, pan;
    int basePeriod;
    uint32_t position;
    bool started;  // the sample (re)started on the tick
};
inline std::vector<ChannelTick> PlayTicks(unsigned ticks)
{
    using namespace tessel;
    std::vector<ChannelTick> out;
    if (StartMusic() != ENGINE_OK) return out;
    for (unsigned t = 0; t < ticks; ++t) {
        SequencerTick();
        VoiceRecord* voice = MusicVoice(0);
        out.push_back({voice->volume, voice->period, voice->pan, voice->basePeriod, voice->position, voice->restarted != 0});
        voice->restarted = 0;  // as the mixer takes it
    }
    StopMusic();
    return out;
}

// A command as the loader writes it in each profile, one row each on one channel
// in this order, so memories carry from case to case; -1: no effect.
struct ProfileCommandCase {
    unsigned command, param;
    int classicEffect, classicParam, trackerEffect, trackerParam;
};

// Loads the image in both profiles and checks row r against case r.
template <size_t N>
void ExpectProfileCommands(Image& image, const ProfileCommandCase (&cases)[N])
{
    for (uint8_t profile : {tessel::PROFILE_CLASSIC, tessel::PROFILE_TRACKER}) {
        ASSERT_EQ(tessel::SetPlaybackProfile(profile), tessel::ENGINE_OK);
        ASSERT_EQ(LoadImage(image), tessel::ENGINE_OK);
        const bool tracker = profile == tessel::PROFILE_TRACKER;
        for (unsigned r = 0; r < N; ++r) {
            const ProfileCommandCase& c = cases[r];
            const std::vector<Entry> e = RowEntries(0, r);
            ASSERT_EQ(e.size(), 1u) << "row " << r;
            const int effect = tracker ? c.trackerEffect : c.classicEffect;
            EXPECT_EQ(e[0].effect, effect) << (tracker ? "tracker " : "classic ") << Describe(e[0]);
            if (effect >= 0) {
                EXPECT_EQ(e[0].param, tracker ? c.trackerParam : c.classicParam)
                    << (tracker ? "tracker " : "classic ") << Describe(e[0]);
            }
        }
        ASSERT_EQ(tessel::ReleaseSong(), tessel::ENGINE_OK);
    }
}

// Renders the loaded song from its start: `frames` stereo 16-bit frames at 22,050 Hz.
inline std::vector<int16_t> RenderSong(uint32_t frames)
{
    std::vector<int16_t> out(2 * size_t{frames});
    EXPECT_EQ(tessel::StartOfflineRender(tessel::MIX_STEREO | tessel::MIX_16BIT, 22050), tessel::ENGINE_OK);
    EXPECT_EQ(tessel::StartMusic(), tessel::ENGINE_OK);
    EXPECT_EQ(tessel::RenderOffline(reinterpret_cast<uint8_t*>(out.data()), frames), tessel::ENGINE_OK);
    tessel::StopOfflineRender();
    return out;
}

// Frames the loaded song plays once through at `rate`, stereo 16-bit.
inline uint64_t SongFrames(uint32_t rate = 44100)
{
    EXPECT_EQ(tessel::StartOfflineRender(tessel::MIX_STEREO | tessel::MIX_16BIT, rate), tessel::ENGINE_OK);
    EXPECT_EQ(tessel::StartMusic(), tessel::ENGINE_OK);
    const uint64_t frames = tessel::MeasureSongFrames(1);
    tessel::StopOfflineRender();
    return frames;
}

// In both profiles: the module and the AM file saved from it render alike,
// sample for sample, and the render is not silence.
inline void ExpectAmCopyRendersTheSame(Image& image, uint32_t frames)
{
    for (uint8_t profile : {tessel::PROFILE_CLASSIC, tessel::PROFILE_TRACKER}) {
        ASSERT_EQ(tessel::SetPlaybackProfile(profile), tessel::ENGINE_OK);
        ASSERT_EQ(LoadImage(image), tessel::ENGINE_OK);
        const std::vector<int16_t> original = RenderSong(frames);
        std::vector<uint8_t> am(tessel::SaveModule(nullptr, 0, 0));
        ASSERT_EQ(tessel::SaveModule(am.data(), tessel::IO_MEMORY, static_cast<uint32_t>(am.size())), am.size());
        ASSERT_EQ(tessel::ReleaseSong(), tessel::ENGINE_OK);
        // The file's own profile plays, whatever is chosen now.
        ASSERT_EQ(tessel::SetPlaybackProfile(tessel::PROFILE_TRACKER), tessel::ENGINE_OK);
        ASSERT_EQ(tessel::LoadModule(am.data(), tessel::IO_MEMORY, static_cast<uint32_t>(am.size())),
                  tessel::ENGINE_OK);
        EXPECT_EQ(RenderSong(frames), original) << "profile " << int(profile);
        ASSERT_EQ(tessel::ReleaseSong(), tessel::ENGINE_OK);
        size_t heard = 0;
        for (int16_t v : original) heard += v != 0;
        EXPECT_GT(heard, original.size() / 4) << "profile " << int(profile);
    }
}

// The pitch heard in the left channel of a stereo render at `rate` over
// [from, to) seconds: its rising zero crossings over the time they span.
inline double HeardFrequency(const std::vector<int16_t>& stereo, uint32_t rate, double from, double to)
{
    const auto first = static_cast<size_t>(from * rate), last = static_cast<size_t>(to * rate);
    size_t crossings = 0, start = 0, end = 0;
    for (size_t i = first + 1; i < last && 2 * i < stereo.size(); ++i) {
        if (stereo[2 * i - 2] >= 0 || stereo[2 * i] < 0) continue;
        if (crossings++ == 0) start = i;
        end = i;
    }
    return crossings < 2 ? 0 : double(crossings - 1) * rate / double(end - start);
}

// A tone heard over [from, to) seconds, and how far from it a render may be
// (a share of the figure).
struct HeardTone {
    double from, to, heard, tolerance;
};

// Renders the loaded song at 22,050 Hz for `seconds`, releases it and checks
// the tones heard in it.
inline void ExpectHeardTones(double seconds, const std::vector<HeardTone>& tones)
{
    const std::vector<int16_t> out = RenderSong(static_cast<uint32_t>(22050 * seconds));
    ASSERT_EQ(tessel::ReleaseSong(), tessel::ENGINE_OK);
    for (const HeardTone& t : tones)
        EXPECT_NEAR(HeardFrequency(out, 22050, t.from, t.to), t.heard, t.heard * t.tolerance)
            << "at " << t.from << " s";
}

// A square wave of `length` signed 8-bit values, 16 up and 16 down.
inline std::vector<uint8_t> SquareWave(size_t length)
{
    std::vector<uint8_t> data(length);
    for (size_t k = 0; k < length; ++k) data[k] = (k / 16) % 2 ? 0xC0 : 0x40;
    return data;
}
