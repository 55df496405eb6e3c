/*
 * Starts the engine before a test, shuts it down after, and gives helpers that save the loaded
 * song to memory, load it back, render it offline and compare results. The engine keeps its song
 * in global state, so Save, Render and Snapshot work on the song loaded at that moment and need a
 * successful load first. A round trip renders or snapshots, saves, releases the song, passes the
 * bytes to Load and compares again.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tessel/engine.h"

class AmTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK); }
    void TearDown() override
    {
        tessel::ReleaseSong();
        tessel::ShutdownEngine();
    }

    // The whole AM file of the loaded song.
    static std::vector<uint8_t> Save()
    {
        // With a null stream the call just measures; the second call must then write exactly that
        // many bytes.
        uint32_t size = tessel::SaveModule(nullptr, 0, 0);
        std::vector<uint8_t> file(size);
        EXPECT_EQ(tessel::SaveModule(file.data(), tessel::IO_MEMORY, size), size);
        return file;
    }

    static int Load(std::vector<uint8_t>& file)
    {
        return tessel::LoadModule(file.data(), tessel::IO_MEMORY, static_cast<uint32_t>(file.size()));
    }

    // `frames` stereo 16-bit frames of the loaded song from where it stands.
    static std::vector<int16_t> Render(uint32_t frames, uint32_t rate = 44100)
    {
        using namespace tessel;
        std::vector<int16_t> out(2 * size_t{frames});
        EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, rate), ENGINE_OK);
        EXPECT_EQ(StartMusic(), ENGINE_OK);
        EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(out.data()), frames), ENGINE_OK);
        StopMusic();
        StopOfflineRender();
        return out;
    }

    // The first frame at which two renders differ, or -1.
    static long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
    {
        // Samples are interleaved, so k / 2 is the frame: samples 6 and 7 both belong to frame 3.
        // If one render is a prefix of the other, the result is the first frame the shorter lacks.
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t k = 0; k < n; ++k)
            if (a[k] != b[k]) return static_cast<long>(k / 2);
        return a.size() == b.size() ? -1 : static_cast<long>(n / 2);
    }

    // Everything of the song that the format carries, as bytes.
    static std::vector<uint8_t> Snapshot()
    {
        using namespace tessel;
        const SongHeader& song = engine.song;
        std::vector<uint8_t> out;
        auto put = [&out](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        put(song.songName, 32);
        put(song.songExtraText, 32);
        uint8_t scalars[] = {song.lastOrder,    song.globalVolume, song.channelCount,
                             song.initialSpeed, song.initialTempo, song.songFlags};
        put(scalars, sizeof scalars);
        put(&song.minPeriod, 2);
        put(&song.maxPeriod, 2);
        put(song.channelPan, song.channelCount);
        // lastOrder is an index, so 3 means four entries.
        put(song.orderList, song.lastOrder + 1u);
        for (unsigned p = 0; p < 254; ++p) {
            if (song.patternTable[p]) out.push_back(static_cast<uint8_t>(p));
        }
        for (InstrumentRecord* instrument : song.instrumentTable) {
            if (!instrument) continue;
            put(instrument, INSTRUMENT_HEADER_SIZE);
            for (unsigned s = 0; s < instrument->sampleCount; ++s) {
                SampleRecord record = *InstrumentSample(instrument, s);
                const void* data = record.data;
                // The address differs from load to load, so it is cleared in the copy and the
                // sample values are appended instead.
                record.data = nullptr;
                put(&record, sizeof record);
                if (data) put(data, record.length * ((record.flags & SAMPLE_16BIT) ? 2u : 1u));
            }
        }
        return out;
    }
};
