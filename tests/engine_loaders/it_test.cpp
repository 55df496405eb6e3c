#include <algorithm>

#include "formats/extras.h"
#include "formats/loader.h"
#include "formats/fmt_it_samples.h"
#include "it_image.h"
#include "loader_fixture.h"

using namespace tessel;

namespace {

// Bits lowest first, as the compressed sample format stores them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    // Counts bits over the whole block, so values run on across bytes: after one 9-bit value the
    // second byte has a single bit used and the next value starts at its bit 1.
    unsigned bit = 0;
    void Put(uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> i) & 1) << (bit % 8)));
        }
    }
};

// An 8-bit block that passes through every way of changing the width.
std::vector<uint8_t> EightBitBlock()
{
    // At 9 bits a code with the top bit set names the width by its low byte plus one, so 0x106
    // gives 7. At 7 bits 59 is the base of the width codes, so 59 + 2 gives 2. The codes take 73
    // bits, which leaves 7 spare bits in the tenth byte, too few for another 8-bit value.
    BitWriter w;
    w.Put(5, 9);          // +5
    w.Put(0xFF, 9);       // -1
    w.Put(0x106, 9);      // width 7
    w.Put(3, 7);          // +3
    w.Put(0x7F, 7);       // -1
    w.Put(59 + 2, 7);     // width 2
    w.Put(1, 2);          // +1
    w.Put(3, 2);          // -1
    w.Put(2, 2);          // change width: code 6 names 8, skipping the current 2
    w.Put(6, 3);
    w.Put(0x90, 8);       // -112
    w.Put(0x10, 8);       // +16
    return w.bytes;
}

// Starts at 17 bits, where 0x10004 names width 4 + 1 = 5. At 5 bits the code 16 announces a 4-bit
// width code; 10 stands for 11, raised to 12 because the current width is left out of the
// numbering. The 82 bits leave 6 spare in 11 bytes, fewer than the 12 a further value would need.
std::vector<uint8_t> SixteenBitBlock()
{
    BitWriter w;
    w.Put(1000, 17);
    w.Put(0xFFFF, 17);    // -1
    w.Put(0x10004, 17);   // width 5
    w.Put(3, 5);
    w.Put(0x1F, 5);       // -1
    w.Put(16, 5);         // change width: code 10 names 12
    w.Put(10, 4);
    w.Put(0xF00, 12);     // -256
    return w.bytes;
}

std::vector<int> Values8(const uint8_t* data, size_t n)
{
    std::vector<int> out;
    for (size_t k = 0; k < n; ++k) out.push_back(static_cast<int8_t>(data[k]));
    return out;
}

// Puts the low byte first whatever the machine, then takes bit 15 as the sign: the bytes 0x00,
// 0x80 give -32768.
std::vector<int> Values16(const uint8_t* data, size_t n)
{
    std::vector<int> out;
    for (size_t k = 0; k < n; ++k)
        out.push_back(static_cast<int16_t>(data[2 * k] | (data[2 * k + 1] << 8)));
    return out;
}

class ItTest : public EngineTest {};

TEST_F(ItTest, CompressedBlocksDecode)
{
    std::vector<uint8_t> eight = EightBitBlock();
    uint8_t out[32];
    // After the output come the number of values wanted, whether they are 16-bit and whether the
    // deltas are summed twice. The result counts values decoded, not bytes.
    ASSERT_EQ(DecodeItBlock(eight.data(), static_cast<uint32_t>(eight.size()), out, 8, false, false), 8u);
    EXPECT_EQ(Values8(out, 8), (std::vector<int>{5, 4, 7, 6, 7, 6, -106, -90}));
    // Double delta: the same deltas summed twice.
    ASSERT_EQ(DecodeItBlock(eight.data(), static_cast<uint32_t>(eight.size()), out, 8, false, true), 8u);
    // These are running sums of the values above, kept to 8 bits: 35 - 106 = -71, then -71 - 90 =
    // -161, which wraps to 95.
    EXPECT_EQ(Values8(out, 8), (std::vector<int>{5, 9, 16, 22, 29, 35, -71, 95}));
    // A block asked for more values than it holds stops where its bits end.
    EXPECT_EQ(DecodeItBlock(eight.data(), static_cast<uint32_t>(eight.size()), out, 20, false, false), 8u);

    std::vector<uint8_t> wide = SixteenBitBlock();
    ASSERT_EQ(DecodeItBlock(wide.data(), static_cast<uint32_t>(wide.size()), out, 5, true, false), 5u);
    // The steps are 1000, 1000 - 1, 999 + 3, 1002 - 1 and 1001 - 256.
    EXPECT_EQ(Values16(out, 5), (std::vector<int>{1000, 999, 1002, 1001, 745}));

    // A width announcement beyond the largest width ends the block.
    BitWriter bad;
    // 0x10A names width 10 + 1 = 11, past the 9 bits an 8-bit sample can use. The bits of a third
    // code are there, so a result of 1 shows that the width ended the block and not a lack of
    // data.
    bad.Put(7, 9);
    bad.Put(0x10A, 9);
    bad.Put(7, 9);
    EXPECT_EQ(DecodeItBlock(bad.bytes.data(), static_cast<uint32_t>(bad.bytes.size()), out, 3, false, false), 1u);
}

TEST_F(ItTest, SampleModeAndCompressedSamples)
{
    ItSong song;
    ItSample plain;
    plain.flags = 0x01 | 0x02 | 0x10 | 0x40;  // 16-bit ping-pong loop
    plain.convert = 0;                        // unsigned
    plain.pan = 0x80 | 20;
    plain.volume = 50;
    plain.length = 4;
    plain.loopStart = 1;
    // The loop ends before the fourth value, so the loaded length is expected to be cut from 4 to
    // 3.
    plain.loopEnd = 3;
    plain.c5Speed = 22050;
    plain.data = {0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x90};
    ItSample packed8;
    packed8.flags = 0x01 | 0x08;
    packed8.length = 8;
    std::vector<uint8_t> block = EightBitBlock();
    // A compressed block is led by its size in bytes, 16 bits with the low byte first. The block
    // has 10 bytes, so the high byte is 0.
    packed8.data = {static_cast<uint8_t>(block.size()), 0};
    packed8.data.insert(packed8.data.end(), block.begin(), block.end());
    ItSample packed16;  // IT2.15, and its data end early
    packed16.flags = 0x01 | 0x02 | 0x08;
    // Bit 2, set beside the signed bit, selects the double delta.
    packed16.convert = 0x05;
    // Far more than the 5 values the block holds; the loaded length has to shrink to what was
    // decoded.
    packed16.length = 100;
    std::vector<uint8_t> wide = SixteenBitBlock();
    packed16.data = {static_cast<uint8_t>(wide.size()), 0};
    packed16.data.insert(packed16.data.end(), wide.begin(), wide.end());
    ItSample notSample;
    notSample.valid = false;
    ItSample noData;
    noData.flags = 0;
    // Ten bytes of data are supplied, but with the has-data flag clear the length must come out as
    // 0.
    noData.length = 10;
    noData.data = std::vector<uint8_t>(10, 1);
    song.samples = {plain, packed8, packed16, notSample, noData};
    song.patterns.push_back({});
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    InstrumentRecord* first = engine.song.instrumentTable[0];
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "sample");
    ASSERT_EQ(first->sampleCount, 1);
    SampleRecord* s = InstrumentSample(first, 0);
    EXPECT_EQ(s->flags, SAMPLE_MODULE | SAMPLE_16BIT | SAMPLE_LOOP | SAMPLE_PINGPONG | SAMPLE_PANNED);
    EXPECT_EQ(s->defaultPan, 20);
    EXPECT_EQ(s->defaultVolume, 50);
    // The unary plus hands EXPECT_EQ a copied value instead of a reference to the record's field.
    EXPECT_EQ(+s->c5Speed, 22050u);
    EXPECT_EQ(+s->length, 3u);
    // Unsigned input is centred by taking off 0x8000: 0x8000 gives 0, 0x0000 gives -0x8000 and
    // 0xFFFF gives 0x7FFF.
    EXPECT_EQ(Values16(static_cast<const uint8_t*>(s->data), 3), (std::vector<int>{0, -0x8000, 0x7FFF}));

    SampleRecord* c8 = InstrumentSample(engine.song.instrumentTable[1], 0);
    ASSERT_EQ(+c8->length, 8u);
    EXPECT_EQ(Values8(static_cast<const uint8_t*>(c8->data), 8),
              (std::vector<int>{5, 4, 7, 6, 7, 6, -106, -90}));
    SampleRecord* c16 = InstrumentSample(engine.song.instrumentTable[2], 0);
    ASSERT_EQ(+c16->length, 5u);
    EXPECT_EQ(Values16(static_cast<const uint8_t*>(c16->data), 5),
              (std::vector<int>{1000, 1999, 3001, 4002, 4747}));
    // A sample with a bad header still takes up an instrument slot, with no samples in it, so the
    // numbers of the instruments behind it do not move.
    EXPECT_EQ(engine.song.instrumentTable[3]->sampleCount, 0);
    SampleRecord* empty = InstrumentSample(engine.song.instrumentTable[4], 0);
    EXPECT_EQ(+empty->length, 0u);
    EXPECT_TRUE(empty->data == nullptr);

    EXPECT_EQ(engine.trackerSong.initialGlobalVolume, 100);
    EXPECT_EQ(engine.song.initialSpeed, 3);
    EXPECT_EQ(engine.song.initialTempo, 135);
    EXPECT_EQ(engine.song.songFlags, SONG_ROW_PATTERNS);
    EXPECT_EQ(engine.song.minPeriod, 453);
}

TEST_F(ItTest, InstrumentModeCopiesTheSamplesEachKeyboardUses)
{
    ItSong song;
    song.flags = 0x04;  // instruments, Amiga slides
    for (int k = 1; k <= 5; ++k) {
        ItSample smp;
        smp.length = 4;
        smp.data = {static_cast<uint8_t>(k), static_cast<uint8_t>(k), 0, 0};
        smp.name = "sample " + std::to_string(k);
        song.samples.push_back(smp);
    }
    ItInstrument first;
    // Keys 0 to 39 use sample 5, keys 40 to 79 sample 3 and the rest sample 5 again. Sample 5 must
    // therefore come first in the instrument, by order of use and not by number.
    for (unsigned n = 0; n < 120; ++n) first.keyboard[n] = n < 40 ? 5 : (n < 80 ? 3 : 5);
    first.keyboard[119] = 0;
    first.fadeout = 64;
    first.volume = {0x07, 5, 1, 3, 2, 2, {{64, 0}, {32, 10}, {80, 20}, {0, 30}, {16, 40}}};
    first.pan = {0x03, 3, 0, 2, 0, 1, {{-32, 0}, {0, 5}, {32, 9}}};
    ItInstrument second;
    for (unsigned n = 0; n < 120; ++n) second.keyboard[n] = 3;
    second.keyboard[60] = 9;  // no such sample
    ItInstrument broken;
    broken.valid = false;
    song.instruments = {first, second, broken};
    song.patterns.push_back({});
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    InstrumentRecord* a = engine.song.instrumentTable[0];
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "instrument 1");
    ASSERT_EQ(a->sampleCount, 2);
    // A record's size is 222 plus 64 for each sample, so two samples give 350.
    EXPECT_EQ(a->recordSize, 222u + 128u);
    EXPECT_STREQ(InstrumentSample(a, 0)->name, "sample 5");
    EXPECT_STREQ(InstrumentSample(a, 1)->name, "sample 3");
    EXPECT_EQ(a->sampleMap[0], 0);
    EXPECT_EQ(a->sampleMap[40], 1);
    EXPECT_EQ(a->sampleMap[80], 0);
    // The file's fade is multiplied by 16: 64 becomes 1024.
    EXPECT_EQ(+a->fadeout, 1024);
    // In these bytes the low half belongs to the volume envelope and the high half to the pan
    // envelope. The loop bit moves from 2 to 4 on the way, so the pan flags 0x03, on and looping,
    // become 5. The volume envelope has on, loop and sustain set, which is 7 in either form.
    EXPECT_EQ(a->envelopeFlags, 0x57);
    // The index of the last point, not a count: 5 volume points give 4 and 3 pan points give 2.
    EXPECT_EQ(a->envelopeLast, 0x24);
    // One sustain point is kept, the end of the file's sustain loop: the pan envelope's 0..1 gives
    // 1.
    EXPECT_EQ(a->envelopeSustain, 0x12);
    EXPECT_EQ(a->envelopeLoopStart, 0x01);
    EXPECT_EQ(a->envelopeLoopEnd, 0x23);
    EXPECT_EQ(+a->volumeEnvelope[1].tick, 10);
    EXPECT_EQ(a->volumeEnvelope[1].value, 32);
    // The file's 80 is cut to the full value of 64.
    EXPECT_EQ(a->volumeEnvelope[2].value, 64);
    // Pan values move from -32..32 to 0..64, so the centre 0 becomes 32.
    EXPECT_EQ(a->panEnvelope[0].value, 0);
    EXPECT_EQ(a->panEnvelope[1].value, 32);
    EXPECT_EQ(a->panEnvelope[2].value, 64);
    EXPECT_EQ(+a->panEnvelope[2].tick, 9);

    InstrumentRecord* b = engine.song.instrumentTable[1];
    ASSERT_EQ(b->sampleCount, 2);
    // Key 60 names sample 9 of 5. It gets an empty sample of its own instead of falling back to
    // sample 3.
    EXPECT_EQ(b->sampleMap[60], 1);
    SampleRecord* own = InstrumentSample(b, 0);
    SampleRecord* shared = InstrumentSample(a, 1);
    ASSERT_TRUE(own->data != nullptr && shared->data != nullptr);
    // Both instruments use sample 3, and each must have its own copy with equal content.
    EXPECT_TRUE(own->data != shared->data);
    EXPECT_EQ(Values8(static_cast<const uint8_t*>(own->data), 4), (std::vector<int>{3, 3, 0, 0}));
    EXPECT_EQ(Values8(static_cast<const uint8_t*>(shared->data), 4), (std::vector<int>{3, 3, 0, 0}));
    EXPECT_EQ(+InstrumentSample(b, 1)->length, 0u);  // the missing sample stays empty
    EXPECT_EQ(engine.song.instrumentTable[2]->sampleCount, 0);
    EXPECT_EQ(engine.song.songFlags, SONG_ROW_PATTERNS | SONG_AMIGA_PERIODS);
}

// In the tracker profile; the classic one plays every key at its own note.
TEST_F(ItTest, KeyboardNoteShiftsBecomeTheSampleCopysSpeed)
{
    ItSong song;
    song.flags = 0x0C;
    ItSample smp;
    smp.length = 4;
    smp.data = {1, 2, 3, 4};
    smp.c5Speed = 8363;
    song.samples = {smp};
    ItInstrument octaveUp, mostlyDown, plain;
    for (unsigned n = 0; n < 120; ++n) {
        octaveUp.keyboard[n] = mostlyDown.keyboard[n] = plain.keyboard[n] = 1;
        octaveUp.notes.push_back(static_cast<uint8_t>(n < 108 ? n + 12 : 255));
        mostlyDown.notes.push_back(static_cast<uint8_t>(n >= 12 && n < 82 ? n - 12 : n));
    }
    song.instruments = {octaveUp, mostlyDown, plain};
    song.patterns.push_back({});
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_EQ(+InstrumentSample(engine.song.instrumentTable[0], 0)->c5Speed, 16726u);
    EXPECT_EQ(+InstrumentSample(engine.song.instrumentTable[1], 0)->c5Speed, 4182u);  // 70 keys of 120
    EXPECT_EQ(+InstrumentSample(engine.song.instrumentTable[2], 0)->c5Speed, 8363u);
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    for (unsigned slot = 0; slot < 3; ++slot)
        EXPECT_EQ(+InstrumentSample(engine.song.instrumentTable[slot], 0)->c5Speed, 8363u) << slot;
}

// The record fades from the key-off whatever the envelope does; the tracker
// profile's extras wait for a volume envelope without loop to end first.
TEST_F(ItTest, FadeoutIsTheFileValueTimesSixteenInEitherProfile)
{
    const ItEnvelope envelopes[] = {
        {0x05, 3, 0, 0, 0, 1, {{64, 0}, {64, 1}, {0, 50}}},  // release ends at 0
        {0x05, 3, 0, 0, 0, 1, {{64, 0}, {64, 1}, {9, 50}}},  // ends sounding
    };
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        for (const ItEnvelope& volume : envelopes) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ItSong song;
            song.flags = 0x0C;
            ItInstrument ins;
            ins.fadeout = 256;
            ins.volume = volume;
            song.instruments = {ins};
            song.patterns.push_back({});
            Image im = BuildIt(song);
            ASSERT_EQ(LoadImage(im), ENGINE_OK);
            EXPECT_EQ(+engine.song.instrumentTable[0]->fadeout, 4096) << "profile " << +profile;
            const InstrumentExtras* extras = engine.instrumentExtras[0];
            EXPECT_EQ(extras != nullptr, profile == PROFILE_TRACKER);
            if (extras) {
                EXPECT_EQ(+extras->fadeout, 4096u);
                EXPECT_EQ(extras->fadeRule, FADE_AFTER_ENVELOPE);
            }
            ReleaseSong();
        }
    }
}

TEST_F(ItTest, PatternsMasksMemoriesAndCommands)
{
    ItSong song;
    song.pans[0] = 20;
    song.pans[1] = 100;
    song.pans[2] = 160;
    song.pans[3] = 64;
    song.orders = {0, 254, 1, 255, 2};
    ItPattern p;
    p.packed = {
        // row 0: channel 1 with mask (note, instrument, volume, command)
        0x81, 0x0F, 60, 2, 40, 8, 0x44, 0,
        // row 1: the same mask again, no mask byte
        0x01, 254, 2, 30, 4, 0x00, 0,
        // row 2: repeat everything of channel 1
        0x81, 0xF0, 0,
        // row 3: key off, a pan in the volume column, a note beyond the model
        0x81, 0x05, 255, 0x80, 0x82, 0x01, 130, 0,
        // row 4: channel 33 (dropped), T10, T80
        0xA1, 0x01, 60, 0x83, 0x08, 20, 0x10, 0x84, 0x08, 20, 0x80, 0,
        // row 5: A06, U (the fine vibrato), D with a fine slide
        0x85, 0x08, 1, 0x06, 0x86, 0x08, 21, 0x47, 0x87, 0x08, 4, 0xF2, 0,
        // row 6: mask bit 7 repeats channel 0's command; channel 4 keeps its mask, A00
        0x81, 0x80, 0x05, 1, 0, 0,
    };
    song.patterns = {p, {}, {}};
    song.patterns[1].rows = 32;
    song.patternMissing = {false, true, false};
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);

    EXPECT_EQ(engine.song.channelPan[0], 20);
    EXPECT_EQ(engine.song.channelPan[1], 160);
    EXPECT_EQ(engine.song.channelPan[2], 160);
    EXPECT_EQ(engine.song.channelPan[3], 64);
    EXPECT_EQ(engine.song.lastOrder, 2);
    EXPECT_TRUE(engine.song.patternTable[1] == nullptr);  // no offset: empty rows
    EXPECT_TRUE(engine.song.patternTable[2] == nullptr);  // after the end marker

    auto one = [](unsigned row) {
        std::vector<Entry> e = RowEntries(0, row);
        EXPECT_EQ(e.size(), 1u) << "row " << row;
        return e.empty() ? Entry{} : e[0];
    };
    Entry e = one(0);
    EXPECT_EQ(e.channel, 0u);
    EXPECT_EQ(e.note, 61);
    EXPECT_EQ(e.instrument, 2);
    EXPECT_EQ(e.volume, 40);
    EXPECT_EQ(e.effect, 4);
    EXPECT_EQ(e.param, 0x44);
    e = one(1);  // note cut; D00 recalls D's own memory, empty yet: H44 is the vibrato's
    EXPECT_EQ(e.note, 0);
    EXPECT_EQ(e.instrument, 2);
    EXPECT_EQ(e.volume, 0);
    EXPECT_EQ(e.effect, 10);
    EXPECT_EQ(e.param, 0);
    e = one(2);
    EXPECT_EQ(e.note, 0);  // the last note was the cut, stored as no note
    EXPECT_EQ(e.instrument, 2);
    EXPECT_EQ(e.volume, 30);
    EXPECT_EQ(e.effect, 10);
    EXPECT_EQ(e.param, 0);
    std::vector<Entry> row3 = RowEntries(0, 3);
    ASSERT_EQ(row3.size(), 1u);
    EXPECT_EQ(row3[0].note, 128);
    EXPECT_EQ(row3[0].volume, 128);  // the pan, as a pan byte (the classic profile drops it)
    std::vector<Entry> row4 = RowEntries(0, 4);
    ASSERT_EQ(row4.size(), 1u);  // channel 32 dropped, T10 has no effect
    EXPECT_EQ(row4[0].channel, 3u);
    EXPECT_EQ(row4[0].effect, 15);
    EXPECT_EQ(row4[0].param, 0x80);
    std::vector<Entry> row5 = RowEntries(0, 5);
    ASSERT_EQ(row5.size(), 3u);
    EXPECT_EQ(row5[0].channel, 4u);
    EXPECT_EQ(row5[0].effect, 15);
    EXPECT_EQ(row5[0].param, 6);
    EXPECT_EQ(row5[1].channel, 5u);
    EXPECT_EQ(row5[1].effect, FineVibrato);
    EXPECT_EQ(row5[1].param, 0x47);
    EXPECT_EQ(row5[2].channel, 6u);
    EXPECT_EQ(row5[2].effect, 14);
    EXPECT_EQ(row5[2].param, 0xB2);
    std::vector<Entry> row6 = RowEntries(0, 6);
    ASSERT_EQ(row6.size(), 2u);
    EXPECT_EQ(row6[0].effect, 10);
    EXPECT_EQ(row6[0].param, 0);
    EXPECT_EQ(row6[1].channel, 4u);
    EXPECT_EQ(row6[1].effect, 15);
    EXPECT_EQ(row6[1].param, 0);  // A00 keeps the speed
    EXPECT_EQ(engine.song.channelCount, 7);

    // The original rules keep one memory a channel: D00 takes H44's 0x44, A00 A06's 6.
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    for (unsigned row : {1u, 2u}) EXPECT_EQ(one(row).param, 0x04) << "row " << row;
    row6 = RowEntries(0, 6);
    ASSERT_EQ(row6.size(), 2u);
    EXPECT_EQ(row6[0].param, 0x04);
    EXPECT_EQ(row6[1].param, 6);
}

TEST_F(ItTest, VolumeCommandsAndChannelVolumesPlayInTheTrackerProfile)
{
    ItSong song;
    song.channelVolumes[1] = 32;
    song.channelVolumes[2] = 70;  // beyond 64: full
    song.channelVolumes[3] = 0;
    ItPattern p;
    // V40, M20, NF1, W00 on channels 0..3
    p.packed = {0x81, 0x08, 22, 0x40, 0x82, 0x08, 13, 0x20, 0x83, 0x08, 14, 0xF1, 0x84, 0x08, 23, 0x00, 0};
    song.patterns = {p};
    Image im = BuildIt(song);
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        // Set before the load, because the profile decides which commands are kept in the loaded
        // patterns.
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        std::vector<Entry> row = RowEntries(0, 0);
        if (profile == PROFILE_CLASSIC) {
            EXPECT_TRUE(row.empty()) << "the classic profile keeps no such command";
            // In this profile the header's 100 goes to the music volume. The tracker profile keeps
            // it apart in trackerSong and leaves the music volume at 128, as checked further down.
            EXPECT_EQ(engine.song.globalVolume, 100);
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            continue;
        }
        const int want[4][2] = {{GlobalVolume, 0x40}, {ChannelVolume, 0x20}, {ChannelVolumeSlide, 0xF1},
                                {GlobalVolumeSlide, 0}};
        ASSERT_EQ(row.size(), 4u);
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(row[c].effect, want[c][0]) << Describe(row[c]);
            EXPECT_EQ(row[c].param, want[c][1]) << Describe(row[c]);
        }
        // The header's volumes come through the engine's own format.
        std::vector<uint8_t> saved(SaveModule(nullptr, 0, 0));
        ASSERT_EQ(SaveModule(saved.data(), IO_MEMORY, static_cast<uint32_t>(saved.size())), saved.size());
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        // Overwritten so that the 32 expected below has to come from the saved file and not from
        // the first load.
        engine.trackerSong.channelVolume[1] = 64;
        ASSERT_EQ(LoadModule(saved.data(), IO_MEMORY, static_cast<uint32_t>(saved.size())), ENGINE_OK);
        EXPECT_EQ(engine.trackerSong.initialGlobalVolume, 100);
        EXPECT_EQ(engine.song.globalVolume, 128) << "the music volume is the application's";
        const uint8_t volumes[4] = {64, 32, 64, 0};
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(engine.trackerSong.channelVolume[c], volumes[c]) << c;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(ItTest, VolumeColumnBesideTheCommand)
{
    struct Case {
        uint8_t column, command, param;
        int volume, second, secondParam;  // what the tracker profile stores; -1 none
    };
    const Case cases[] = {
        {64, 0, 0, 64, -1, -1},
        {160, 0, 0, 160, -1, -1},          // a pan of 32
        {68, 0, 0, -1, 14, 0xA3},          // a3: fine volume up
        {75, 0, 0, -1, 14, 0xB3},          // b0: the column's last slide
        {90, 4, 0x21, -1, 10, 0x50},       // c5 beside D21
        {95, 0, 0, -1, 10, 0x05},          // d0
        {65, 0, 0, -1, 14, 0xA5},          // a0
        {108, 0, 0, -1, 2, 12},            // e3: down by 12
        {115, 6, 0x07, -1, 1, 12},         // f0 beside F07: the slides' value before
        {105, 0, 0, -1, 2, 7},             // e0: F07's
        {110, 0, 0, -1, 2, 20},            // e5
        {196, 0, 0, -1, 3, 8},             // g3 from the speed table
        {193, 0, 0, -1, 3, 0},             // g0: the speed of G
        {207, 8, 0x30, -1, 4, 4},          // h4 beside H30
        {213, 0, 0, -1, -1, -1},           // beyond the commands
        {125, 0, 0, -1, -1, -1},
    };
    ItSong song;
    ItPattern p;
    p.rows = static_cast<unsigned>(std::size(cases));
    for (const Case& c : cases) {
        if (c.command) p.packed.insert(p.packed.end(), {0x81, 0x0C, c.column, c.command, c.param, 0});
        else p.packed.insert(p.packed.end(), {0x81, 0x04, c.column, 0});
    }
    song.patterns = {p};
    Image im = BuildIt(song);
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        for (unsigned row = 0; row < std::size(cases); ++row) {
            const Case& c = cases[row];
            const bool tracker = profile == PROFILE_TRACKER;
            const int volume = tracker ? c.volume : c.column <= 64 ? c.column : -1;
            const int second = tracker ? c.second : -1;
            std::vector<Entry> e = RowEntries(0, row);
            const bool any = volume >= 0 || second >= 0 || c.command != 0;
            ASSERT_EQ(e.size(), any ? 1u : 0u) << "row " << row;
            if (!any) continue;
            EXPECT_EQ(e[0].volume, volume) << Describe(e[0]);
            EXPECT_EQ(e[0].second, second) << Describe(e[0]);
            if (second >= 0) {
                EXPECT_EQ(e[0].secondParam, c.secondParam) << Describe(e[0]);
            }
        }
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(ItTest, RefusesCountsBeyondTheTables)
{
    struct Case {
        const char* what;
        size_t at;
        unsigned value;
    } cases[] = {{"instruments", 34, 129}, {"samples", 36, 257}, {"patterns", 38, 257}};
    for (const Case& c : cases) {
        ItSong song;
        song.patterns.push_back({});
        Image im = BuildIt(song);
        // Replaces the true count with one past the expected limit, in an image that is otherwise
        // loadable.
        im.Put16(c.at, c.value);
        EXPECT_EQ(LoadImage(im), ERR_NO_FORMAT) << c.what;
    }
}

TEST_F(ItTest, RowsPastTheLargestPatternAreCut)
{
    ItSong song;
    song.patterns.resize(1);
    song.patterns[0].rows = 300;
    std::vector<uint8_t>& packed = song.patterns[0].packed;
    for (unsigned row = 0; row < 300; ++row) {
        // Notes 55 and 56 lie on both sides of the 256-row limit. Row 255 is the last one kept,
        // its note stored as 55 + 1 = 56, and the note of row 256 must be gone.
        if (row == 255 || row == 256) packed.insert(packed.end(), {0x81, 0x01, static_cast<uint8_t>(row - 200)});
        packed.push_back(0);
    }
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    EXPECT_EQ(engine.song.patternTable[0][0], 255);
    EXPECT_EQ(RowsAndNotes(0), (std::vector<std::pair<unsigned, int>>{{255, 56}}));
}

// Ticks last whole frames in both profiles: at tempo 135 an 816.7-frame tick
// is 816 frames, as the reference players time it.
TEST_F(ItTest, TicksLastWholeFrames)
{
    ItSong song;
    song.patterns.resize(1);
    song.patterns[0].packed.resize(64, 0);
    Image im = BuildIt(song);
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        EXPECT_EQ(SongFrames(), 64u * 3 * 816) << int(profile);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(ItTest, PatternWithoutRowsIsPassedOver)
{
    // A pattern of no rows plays nothing: the positions that name it are skipped.
    ItSong song;
    song.orders = {0, 1, 0, 255};
    song.patterns.resize(2);
    song.patterns[0].rows = 0;
    song.patterns[0].packed = {0x81, 0x01, 50, 0};  // data a row count of 0 never reaches
    std::vector<uint8_t>& packed = song.patterns[1].packed;
    packed = {0x81, 0x01, 60};
    // The first zero ends row 0 and the other 63 are empty rows, which makes the default 64.
    packed.resize(packed.size() + 64, 0);
    Image im = BuildIt(song);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    // Positions 0 and 2 turn into 254 and are not taken out of the list, so pattern 1 stays at
    // position 1 and the song keeps its length of three positions.
    EXPECT_EQ(engine.song.lastOrder, 2);
    EXPECT_EQ(std::vector<uint8_t>(engine.song.orderList, engine.song.orderList + 3),
              (std::vector<uint8_t>{254, 1, 254}));
    EXPECT_EQ(engine.song.patternTable[0], nullptr);
    std::vector<Entry> entries = PatternEntries(engine.song.patternTable[1]);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].note, 61);
    EXPECT_EQ(engine.song.channelCount, 1);
}

}  // namespace

namespace {

// An instrument-mode song whose one instrument plays one note: a 25-point volume
// envelope with carry, a pitch envelope, global volumes, auto-vibrato and a
// ping-pong sustain loop, none of which the instrument record can hold.
Image ExtrasSong(uint8_t volumePoints = 25, uint8_t pitchFlags = 0x01)
{
    ItSong song;
    song.flags = 0x0C;
    ItSample smp;
    smp.length = 64;
    smp.data = std::vector<uint8_t>(64, 9);
    smp.flags = 0x01 | 0x20 | 0x80;  // data, sustain loop, ping-pong sustain
    song.samples = {smp};
    ItInstrument ins;
    for (unsigned n = 0; n < 120; ++n) ins.keyboard[n] = 1;
    ins.fadeout = 100;
    // Flag 8 is the carry, beside 1 for on. The caller may claim another point count, but 25 nodes
    // are written regardless, from 64 at tick 0 down to 64 - 48 = 16 at tick 72.
    ins.volume = {0x09, volumePoints, 0, 0, 0, 0, {}};
    for (int k = 0; k < 25; ++k) ins.volume.nodes.push_back({64 - 2 * k, 3u * k});
    song.instruments = {ins};
    song.patterns.push_back({1, {0x81, 0x03, 60, 1, 0}});
    Image im = BuildIt(song);
    auto offset = [&im](size_t at) {
        size_t value = 0;
        for (unsigned k = 0; k < 4; ++k) value |= size_t{im.bytes[at + k]} << (8 * k);
        return value;
    };
    // The one instrument's offset follows the order list and the one sample's comes 4 bytes later.
    // Adding an instrument to this song would move the sample table and break the + 4.
    size_t instrument = offset(192 + song.orders.size());
    size_t sample = offset(192 + song.orders.size() + 4);
    im.Put8(instrument + 24, 100);  // instrument global volume
    ItEnvelope pitch = {pitchFlags, 3, 0, 0, 0, 0, {{-32, 0}, {0, 4}, {32, 8}}};
    PutEnvelope(im, instrument + 468, pitch);
    im.Put8(sample + 17, 40);  // sample global volume
    im.Put32(sample + 64, 8);
    im.Put32(sample + 68, 1000);  // past the sample's end
    for (unsigned k = 0; k < 4; ++k) im.Put8(sample + 76 + k, std::vector<uint8_t>{10, 20, 30, 1}[k]);
    return im;
}

// Copies the block, so that it can still be compared once the song that held it is released.
// ExtrasSize turns the block's second byte into its length, and a slot without extras gives an
// empty vector.
std::vector<uint8_t> ExtrasBytes(unsigned slot)
{
    auto* extras = reinterpret_cast<const uint8_t*>(engine.instrumentExtras[slot]);
    if (!extras) return {};
    return std::vector<uint8_t>(extras, extras + ExtrasSize(extras[1]));
}

}  // namespace

TEST_F(ItTest, TrackerProfileKeepsWhatTheInstrumentRecordCannot)
{
    Image im = ExtrasSong();
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    InstrumentExtras* extras = engine.instrumentExtras[0];
    ASSERT_NE(extras, nullptr);
    ASSERT_EQ(extras->sampleCount, 1);
    EXPECT_EQ(extras->volume.flags, XENV_ON | XENV_CARRY);
    EXPECT_EQ(extras->volume.count, 25);
    EXPECT_EQ(+extras->volume.points[24].tick, 72);
    EXPECT_EQ(extras->volume.points[24].value, 16);
    EXPECT_EQ(extras->pitch.flags, XENV_ON);
    EXPECT_EQ(extras->pitch.points[0].value, 0);
    EXPECT_EQ(extras->pitch.points[2].value, 64);
    EXPECT_EQ(extras->globalVolume, 100);
    EXPECT_EQ(+extras->fadeout, 1600u);
    EXPECT_EQ(extras->fadeRule, FADE_AFTER_ENVELOPE);
    const SampleExtras* sample = ExtrasSample(extras, 0);
    EXPECT_EQ(sample->globalVolume, 40);
    EXPECT_EQ(sample->sustainFlags, SUSTAIN_LOOP | SUSTAIN_PINGPONG);
    EXPECT_EQ(+sample->sustainStart, 8u);
    EXPECT_EQ(+sample->sustainEnd, 64u);  // cut to the sample
    EXPECT_EQ(sample->vibratoRate, 10);
    EXPECT_EQ(sample->vibratoDepth, 20);
    EXPECT_EQ(sample->vibratoSweep, 30);
    EXPECT_EQ(sample->vibratoWaveform, WAVE_RAMP_DOWN);
    EXPECT_EQ(sample->vibratoSweepKind, SWEEP_RATE);

    // Saved as AM and loaded again, the extras come back byte for byte.
    std::vector<uint8_t> before = ExtrasBytes(0);
    // A call without a buffer measures the file. The second call must then report the same size.
    uint32_t size = SaveModule(nullptr, 0, 0);
    std::vector<uint8_t> file(size);
    ASSERT_EQ(SaveModule(file.data(), IO_MEMORY, size), size);
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    EXPECT_EQ(engine.instrumentExtras[0], nullptr);
    ASSERT_EQ(LoadModule(file.data(), IO_MEMORY, size), ENGINE_OK);
    EXPECT_EQ(ExtrasBytes(0), before);
}

TEST_F(ItTest, ClassicProfileLoadsNoExtrasAndReadsNoneFromAm)
{
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    Image im = ExtrasSong();
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    // The same image fills slot 0 under the tracker profile, so a block found here would mean that
    // the profile was ignored.
    for (InstrumentExtras* extras : engine.instrumentExtras) EXPECT_EQ(extras, nullptr);
}

TEST_F(ItTest, EnvelopeCountsBeyondTheFileAreClamped)
{
    struct Case {
        uint8_t points, pitchFlags;
        uint8_t count, pitchOn;
    } cases[] = {{255, 0x01, 25, XENV_ON}, {0, 0x01, 0, XENV_ON}, {26, 0x81, 25, XENV_ON | XENV_FILTER}};
    for (const Case& c : cases) {
        Image im = ExtrasSong(c.points, c.pitchFlags);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        const InstrumentExtras* extras = engine.instrumentExtras[0];
        ASSERT_NE(extras, nullptr);
        EXPECT_EQ(extras->volume.count, c.count) << +c.points << " points";
        if (c.count == 0) {
            EXPECT_EQ(extras->volume.flags, 0) << "no points: off";
        }
        // A filter envelope in the pitch envelope's place is marked as one.
        EXPECT_EQ(extras->pitch.flags, c.pitchOn) << "pitch flags " << +c.pitchFlags;
        ReleaseSong();
    }
}

namespace {

// One note of a 64-value sample with a sustain loop over values 8..15, keyed
// off on row 8 of a 16-row pattern.
Image SustainSong(uint8_t sampleFlags)
{
    ItSong song;
    song.flags = 0x0C;
    ItSample smp;
    smp.length = 64;
    smp.data = std::vector<uint8_t>(64, 100);
    smp.flags = sampleFlags;
    song.samples = {smp};
    ItInstrument ins;
    for (unsigned n = 0; n < 120; ++n) ins.keyboard[n] = 1;
    song.instruments = {ins};
    std::vector<uint8_t> packed = {0x81, 0x03, 60, 1, 0};
    // Each zero ends a row, and row 8 puts the key off ahead of its zero. No row after the first
    // starts a note, so sound in later rows can come only from that one voice.
    for (unsigned row = 1; row < 16; ++row) {
        if (row == 8) packed.insert(packed.end(), {0x81, 0x01, 255});
        packed.push_back(0);
    }
    song.patterns.push_back({16, packed});
    Image im = BuildIt(song);
    auto offset = [&im](size_t at) {
        size_t value = 0;
        for (unsigned k = 0; k < 4; ++k) value |= size_t{im.bytes[at + k]} << (8 * k);
        return value;
    };
    // BuildIt leaves the global volumes of the instrument and the sample at 0; 128 and 64 are
    // their full scale.
    im.Put8(offset(192 + song.orders.size()) + 24, 128);  // global volumes
    size_t sample = offset(192 + song.orders.size() + 4);
    im.Put8(sample + 17, 64);
    // Written whatever the flags say. Without 0x20 in the sample flags these loop points must have
    // no effect.
    im.Put32(sample + 64, 8);
    im.Put32(sample + 68, 16);
    return im;
}

constexpr uint32_t RENDER_RATE = 22050;
// A tick lasts 2.5 / tempo seconds, so a row of 3 ticks takes 3 * 2.5 / 135 * 22050 = 1225 frames
// exactly. One render call of this size therefore covers one row.
constexpr uint32_t ROW_FRAMES = 1225;  // speed 3 at tempo 135

// The loudest value of each row, and the whole render.
std::vector<int> RenderRows(unsigned rows, std::vector<int16_t>* all)
{
    return RenderRowPeaks(rows, RENDER_RATE, ROW_FRAMES, all);
}

// The sustain copy of the first sample of instrument 1 with its tail; empty
// without a sustain loop.
std::vector<uint8_t> SustainCopyBytes()
{
    InstrumentExtras* extras = engine.instrumentExtras[0];
    SampleRecord* sample = InstrumentSample(engine.song.instrumentTable[0], 0);
    if (!extras || !(ExtrasSample(extras, 0)->sustainFlags & SUSTAIN_LOOP)) return {};
    // The copy lies in the sample's own data, SustainCopyOffset past its start. SustainView
    // describes it as a sample, which gives the length and the tail to read. Offsets and lengths
    // serve as byte counts here because the test sample is 8-bit.
    const SampleRecord view = SustainView(sample, ExtrasSample(extras, 0));
    const auto* data = static_cast<const uint8_t*>(sample->data) + SustainCopyOffset(sample);
    return std::vector<uint8_t>(data, data + view.length + TailValues(&view));
}

}  // namespace

TEST_F(ItTest, SustainLoopHoldsTheNoteUntilKeyOffThenItPlaysOutAndEnds)
{
    struct Case {
        const char* what;
        uint8_t flags;
        bool held;
    } cases[] = {
        {"no sustain loop", 0x01, false},
        {"forward sustain loop", 0x01 | 0x20, true},
        {"ping-pong sustain loop", 0x01 | 0x20 | 0x80, true},
    };
    for (const Case& c : cases) {
        Image im = SustainSong(c.flags);
        ASSERT_EQ(LoadImage(im), ENGINE_OK);
        std::vector<int16_t> render;
        // Key off falls in row 8, which leaves three rows to hear the silence. Stopping at 12 of
        // the 16 rows keeps the pattern from coming round to its note again.
        std::vector<int> peaks = RenderRows(12, &render);
        EXPECT_GT(peaks[0], 0) << c.what;
        // The 64 values last a sixth of a row: only a held loop sounds on.
        for (unsigned row = 1; row < 8; ++row)
            EXPECT_EQ(peaks[row] > 0, c.held) << c.what << ", row " << row;
        // Released, the rest of the sample plays once and the voice ends.
        EXPECT_EQ(peaks[8] > 0, c.held) << c.what;
        for (unsigned row = 9; row < 12; ++row) EXPECT_EQ(peaks[row], 0) << c.what << ", row " << row;

        // Saved as AM and loaded again, the held-note copy is made again alike.
        std::vector<uint8_t> copy = SustainCopyBytes();
        // The copy was taken before the save and release below, as the bytes belong to the loaded
        // song. Without a sustain loop it must be empty, before and after the reload.
        EXPECT_EQ(copy.empty(), !c.held) << c.what;
        uint32_t size = SaveModule(nullptr, 0, 0);
        std::vector<uint8_t> file(size);
        ASSERT_EQ(SaveModule(file.data(), IO_MEMORY, size), size);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(LoadModule(file.data(), IO_MEMORY, size), ENGINE_OK);
        EXPECT_EQ(SustainCopyBytes(), copy) << c.what;
        ReleaseSong();
    }
}

// The header's mixing volume sets the level the song plays at in the tracker
// profile, also through an AM copy; the classic profile plays all alike.
TEST_F(ItTest, MixVolumeSetsTheLevelHeard)
{
    ItSong song;
    ItSample sample;
    sample.flags = 0x11;  // data, loop
    sample.length = sample.loopEnd = 64;
    for (unsigned i = 0; i < 64; ++i) sample.data.push_back(i < 32 ? 0x70 : 0x90);
    song.samples = {sample};
    ItPattern p;
    p.packed = {0x81, 0x03, 60, 1, 0};
    song.patterns = {p};
    const struct {
        uint8_t mix;
        unsigned level;  // 64ths of the level at 64
    } cases[] = {{64, 64}, {48, 48}, {128, 64}, {255, 64}, {16, 16}, {0, 48}};
    int full = 0;
    for (const auto& c : cases) {
        song.mixVolume = c.mix;
        Image im = BuildIt(song);
        const size_t header = im.bytes[192 + song.orders.size()] | im.bytes[193 + song.orders.size()] << 8;
        im.Put8(header + 17, 64);  // the sample's global volume
        for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ASSERT_EQ(LoadImage(im), ENGINE_OK);
            std::vector<int16_t> first;
            const int heard = RenderRows(1, &first)[0];
            if (profile == PROFILE_TRACKER) {
                if (c.mix == 64) full = heard;
                // Voice and pan volumes count in whole steps: a few hundredths of full here.
                EXPECT_NEAR(heard, full * c.level / 64.0, full * 0.04) << int{c.mix};
                ReloadThroughAm();
                std::vector<int16_t> copy;
                RenderRows(1, &copy);
                EXPECT_EQ(copy, first) << int{c.mix} << ": the AM copy plays alike";
            } else {
                EXPECT_NEAR(heard, full, full / 32.0) << int{c.mix};
            }
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        }
    }
    EXPECT_GT(full, 4000);
}

// IT commands the tracker profile keeps, with the memories the loader resolves.
const ProfileCommandCase itCommands[] = {
    {17, 0x52, Extended, 0x92, RetriggerSlide, 0x52},
    {17, 0x00, Extended, 0x90, RetriggerSlide, 0x00},  // the player keeps Q's memory
    {9, 0x21, -1, 0, Tremor, 0x21},
    {20, 0x05, -1, 0, TempoSlide, 0x05},
    {20, 0x00, -1, 0, TempoSlide, 0x05},
    {16, 0x04, -1, 0, PanningSlide, 0x40},
    {16, 0x00, -1, 0, PanningSlide, 0x40},
    {16, 0xF3, -1, 0, FinePanningSlide, 0x30},
    {16, 0x3F, -1, 0, FinePanningSlide, 0x03},
    {25, 0x48, -1, 0, Panbrello, 0x48},
    {19, 0x52, -1, 0, PanbrelloWaveform, 2},
    {19, 0x91, SetPanning, 0xA4, Surround, 1},
    {19, 0x90, SetPanning, 0xA4, Surround, 0},
    {19, 0x92, SetPanning, 0xA4, -1, 0},
    {5, 0xE3, Extended, 0x21, ExtraFinePortamento, 0x23},
    {6, 0xE8, Extended, 0x12, ExtraFinePortamento, 0x18},
    {21, 0x4F, -1, 0, FineVibrato, 0x4F},
    {19, 0x63, -1, 0, FinePatternDelay, 3},
    {19, 0xA2, -1, 0, HighOffset, 2},
    {19, 0x2F, -1, 0, -1, 0},  // S3M's finetune, not IT's
};

TEST_F(ItTest, TrackerProfileKeepsCommandsAndTheirMemories)
{
    ItSong song;
    ItPattern p;
    p.rows = static_cast<unsigned>(std::size(itCommands));
    // Channel 0 with volume and command each row; the volume keeps an entry.
    for (const ProfileCommandCase& c : itCommands)
        p.packed.insert(p.packed.end(), {0x81, 0x0C, 32, static_cast<uint8_t>(c.command), static_cast<uint8_t>(c.param), 0});
    song.patterns = {p};
    Image im = BuildIt(song);
    ExpectProfileCommands(im, itCommands);
}

TEST_F(ItTest, TrackerCommandsRenderTheSameFromAnAmCopy)
{
    ItSong song;
    ItSample sample;
    sample.flags = 0x11;  // looped
    sample.data = SquareWave(1000);
    sample.length = sample.loopEnd = 1000;
    song.samples = {sample};
    ItPattern p;
    const uint8_t commands[][2] = {{17, 0x52}, {17, 0x00}, {9, 0x21}, {9, 0x00}, {25, 0x48}, {19, 0x52},
                                   {25, 0x00}, {19, 0x91}, {19, 0x90}, {16, 0xF2}, {16, 0x00}, {16, 0x03},
                                   {20, 0x15}, {20, 0x00}, {5, 0xE3}, {6, 0xE8}};
    p.rows = static_cast<unsigned>(std::size(commands));
    p.packed = {0x81, 0x0B, 60, 1, commands[0][0], commands[0][1], 0};
    for (size_t r = 1; r < std::size(commands); ++r)
        p.packed.insert(p.packed.end(), {0x81, 0x08, commands[r][0], commands[r][1], 0});
    song.patterns = {p};
    Image im = BuildIt(song);
    // The sample's global volume, which the tracker profile plays, at full.
    const size_t header = im.Get16(192 + song.orders.size()) | (im.Get16(194 + song.orders.size()) << 16);
    im.Put8(header + 17, 64);
    ExpectAmCopyRendersTheSame(im, 20000);
}

// What the volume column beside the command plays, tick by tick (3 ticks a row).
namespace {

struct ItCell {
    uint8_t note;  // 0 none, else the file's note + 1
    uint8_t column;  // 255: none
    uint8_t command, param;
};

Image PlayedIt(const std::vector<ItCell>& rows)
{
    ItSong song;
    ItSample smp;
    smp.flags = 0x11;  // data, looped
    smp.length = smp.loopEnd = 2000;
    for (unsigned k = 0; k < 2000; ++k) smp.data.push_back((k / 8) % 2 ? 0xD8 : 40);  // a square wave
    song.samples.push_back(smp);
    ItPattern p;
    p.rows = static_cast<unsigned>(rows.size());
    for (const ItCell& c : rows) {
        const uint8_t mask = (c.note ? 3 : 0) | (c.column != 255 ? 4 : 0) | (c.command ? 8 : 0);
        p.packed.insert(p.packed.end(), {0x81, mask});
        if (c.note) p.packed.insert(p.packed.end(), {static_cast<uint8_t>(c.note - 1), 1});
        if (c.column != 255) p.packed.push_back(c.column);
        if (c.command) p.packed.insert(p.packed.end(), {c.command, c.param});
        p.packed.push_back(0);
    }
    song.patterns = {p};
    Image im = BuildIt(song);
    // The sample's global volume: full.
    for (size_t at = 0; at + 4 <= im.bytes.size(); ++at)
        if (std::memcmp(&im.bytes[at], "IMPS", 4) == 0) im.bytes[at + 17] = 64;
    return im;
}

enum Measure { VOLUME, PERIOD_FROM_FIRST, PAN };

std::vector<int> Played(const std::vector<ItCell>& rows, Measure m, unsigned ticks)
{
    Image im = PlayedIt(rows);
    std::vector<int> out;
    if (LoadImage(im) != ENGINE_OK) return out;
    std::vector<ChannelTick> played = PlayTicks(ticks);
    for (const ChannelTick& t : played)
        out.push_back(m == VOLUME ? t.volume : m == PAN ? t.pan : t.period - played[0].period);
    ReleaseSong();
    return out;
}

constexpr uint8_t C5 = 61, E5 = 65;

TEST_F(ItTest, VolumeColumnPlaysBesideTheCommand)
{
    struct Case {
        const char* name;
        std::vector<ItCell> rows;
        Measure measure;
        std::vector<int> want;
    };
    const Case cases[] = {
        // a-d and their one memory of their own, not D's.
        {"volume slides", {{C5, 48, 0, 0}, {0, 68, 0, 0}, {0, 90, 4, 0x01}, {0, 95, 0, 0}, {0, 75, 0, 0}, {0, 65, 0, 0}},
         VOLUME, {48, 48, 48, 51, 51, 51, 51, 55, 59, 59, 54, 49, 44, 44, 44, 49, 49, 49}},
        // e and f by four times their value, sharing E's and F's memory, beside F.
        {"pitch slides", {{C5, 64, 0, 0}, {0, 108, 6, 0x02}, {0, 105, 0, 0}, {0, 120, 0, 0}, {0, 115, 0, 0}},
         PERIOD_FROM_FIRST, {0, 0, 0, 0, 160, 320, 320, 352, 384, 384, 64, -256, -256, -576, -896}},
        // g from its table (3: 8), 0 the speed of G, which shares it.
        {"tone portamento", {{C5, 64, 0, 0}, {E5, 196, 0, 0}, {0, 193, 0, 0}, {C5, 255, 7, 0}}, PERIOD_FROM_FIRST,
         {0, 0, 0, 0, -128, -256, -256, -384, -512, -512, -384, -256}},
        {"pan", {{C5, 128, 0, 0}, {0, 192, 4, 0x01}, {0, 160, 0, 0}, {0, 213, 0, 0}}, PAN,
         {0, 0, 0, 64, 64, 64, 32, 32, 32, 32, 32, 32}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Played(c.rows, c.measure, static_cast<unsigned>(c.want.size())), c.want) << c.name;
}

TEST_F(ItTest, VolumeColumnVibratoDepthPlaysAsHWithThatDepth)
{
    const std::vector<int> column = Played({{C5, 64, 8, 0x40}, {0, 207, 0, 0}, {0, 203, 0, 0}}, PERIOD_FROM_FIRST, 9);
    const std::vector<int> command = Played({{C5, 64, 8, 0x40}, {0, 255, 8, 0x04}, {0, 255, 8, 0}}, PERIOD_FROM_FIRST, 9);
    EXPECT_EQ(column, command);
    EXPECT_NE(column[5], 0);
    EXPECT_NE(column[8], 0);
}

TEST_F(ItTest, VolumeColumnSongRendersTheSameFromItsAmCopy)
{
    Image im = PlayedIt({{C5, 160, 0, 0}, {E5, 196, 4, 0x02}, {0, 90, 6, 0x04}, {0, 110, 0, 0},
                         {0, 207, 0, 0}, {0, 70, 0, 0}, {0, 192, 4, 0x10}});
    ExpectAmCopyRendersTheSame(im, 30000);
}

}  // namespace
