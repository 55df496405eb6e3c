// Sample files built in code, byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tessel/engine.h"

// A growing byte buffer whose methods append and return the object itself, so that a file layout
// reads as one chain of calls.
struct Bytes {
    std::vector<uint8_t> b;

    Bytes& Text(const char* s)
    {
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    Bytes& U8(uint32_t v)
    {
        // Keeps the low eight bits only, which lets the wider writers pass shifted values without
        // masking them.
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& Le16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& Le32(uint32_t v) { return Le16(v).Le16(v >> 16); }
    Bytes& Be16(uint32_t v) { return U8(v >> 8).U8(v); }
    Bytes& Be32(uint32_t v) { return Be16(v >> 16).Be16(v); }
    Bytes& Fill(size_t n, uint8_t v)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
    Bytes& Append(const Bytes& other)
    {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    // A RIFF chunk: id, size, body, and the pad byte of an odd size.
    Bytes& Chunk(const char* id, const Bytes& body, uint32_t size = 0xFFFFFFFFu)
    {
        // The default size stands for the body's real size; tests pass another one to make a chunk
        // that lies about its length.
        Text(id).Le32(size == 0xFFFFFFFFu ? static_cast<uint32_t>(body.b.size()) : size);
        Append(body);
        // Padding follows the real body, whatever size was claimed.
        if (body.b.size() & 1) U8(0);
        return *this;
    }
};

inline Bytes Riff(const char* form, const Bytes& chunks)
{
    // The RIFF size counts the form name and the chunks, but not the eight bytes before them.
    Bytes file;
    file.Text("RIFF").Le32(static_cast<uint32_t>(chunks.b.size() + 4)).Text(form).Append(chunks);
    return file;
}

inline Bytes WavFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    // Bits are rounded up to whole bytes: 24-bit stereo gives 2 * 3 = 6 bytes a frame.
    uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    Bytes fmt;
    fmt.Le16(tag).Le16(channels).Le32(rate).Le32(rate * align).Le16(align).Le16(bits);
    return fmt;
}

inline Bytes WavLoop(uint32_t start, uint32_t end, uint32_t type)
{
    Bytes smpl;
    // One loop entry follows the 36-byte header; its end is the last frame played, not the one
    // after it.
    smpl.Fill(28, 0).Le32(1).Fill(8, 0).Le32(type).Le32(start).Le32(end).Fill(8, 0);
    return smpl;
}

class SampleFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK); }
    void TearDown() override
    {
        // Samples are released while the engine is still up.
        for (tessel::SampleRecord* s : loaded) tessel::FreeSampleFile(s);
        tessel::ShutdownEngine();
    }

    // Loads from memory; the record is freed after the test.
    tessel::SampleRecord* Load(Bytes& file, uint32_t flags = 0)
    {
        tessel::SampleRecord* s = tessel::LoadSampleFile(
            file.b.data(), tessel::IO_MEMORY | flags, static_cast<uint32_t>(file.b.size()));
        if (s) loaded.push_back(s);
        return s;
    }

    // Counts values, not bytes or frames: a stereo sample's right channel starts at half the
    // length. There is no bounds check, so tests can also read the tail behind the length.
    static int Value(const tessel::SampleRecord* s, uint32_t k)
    {
        const auto* d = static_cast<const uint8_t*>(s->data);
        if (s->flags & tessel::SAMPLE_16BIT) return static_cast<int16_t>(d[2 * k] | (d[2 * k + 1] << 8));
        return static_cast<int8_t>(d[k]);
    }

    std::vector<tessel::SampleRecord*> loaded;
};
