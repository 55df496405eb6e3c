#include <algorithm>

#include "module_images.h"

using namespace tessel;

namespace {

using FarTest = LoaderTest;

TEST_F(FarTest, CellsVolumesAndTempo)
{
    FarImage image;
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.tempo = 5;
    // Note 12 is expected as 60 and instrument 0 as 1: notes move up by 48, and instruments count
    // from 1 in the stored pattern.
    pattern.cells[{1, 0}] = {12, 0, 0, 0x00};    // note, instrument 1, no volume
    // The expected volumes fit (byte - 1) * 4, held at 64: 1 gives 0, 9 gives 32, 17 gives 64, and
    // 18 gives 68, cut to 64. Byte 0 means no volume.
    pattern.cells[{2, 1}] = {0, 0, 1, 0x00};     // volume 0
    pattern.cells[{3, 2}] = {0, 0, 17, 0x00};    // volume 64
    pattern.cells[{4, 3}] = {0, 0, 9, 0x00};     // volume 8 stands for 32 (nibbles swapped)
    pattern.cells[{5, 4}] = {0, 0, 18, 0x00};    // 68 beyond the scale: held at 64
    // Only the effect goes: the entry keeps note 78 and instrument 5.
    pattern.cells[{6, 5}] = {30, 4, 0, 0x34};    // a slide: dropped
    pattern.cells[{7, 15}] = {0, 0, 0, 0xF3};    // tempo 3 kept
    // This cell has nothing else in it, so no entry for row 8 is expected.
    pattern.cells[{8, 15}] = {0, 0, 0, 0xF0};    // tempo 0: no change
    // The classic profile plays the pattern's tempo byte on its first row.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    unsigned rows = 0;
    EXPECT_EQ(StoredEntries(0, &rows), (std::vector<Entry>{{0, 0, 15, 5, -1, -1, -1},
                                                           {1, 0, -1, -1, 1, 60, -1},
                                                           {2, 1, -1, -1, -1, -1, 0},
                                                           {3, 2, -1, -1, -1, -1, 64},
                                                           {4, 3, -1, -1, -1, -1, 32},
                                                           {5, 4, -1, -1, -1, -1, 64},
                                                           {6, 5, -1, -1, 5, 78, -1},
                                                           {7, 15, 15, 3, -1, -1, -1}}));
    EXPECT_EQ(rows, 64u);  // break byte 62
    EXPECT_EQ(engine.song.channelCount, 16);
}

TEST_F(FarTest, SongHeader)
{
    FarImage image;
    // The text moves all that follows it by 30 bytes, so the orders and patterns are found only if
    // its stored length is used.
    image.text = "some song text that is skipped";
    image.speed = 7;
    image.pans[0] = 0, image.pans[15] = 15;
    // Pattern 1 is neither ordered nor stored. Its size in the image is 0, and its table entry
    // must stay null.
    image.orders = {2, 0, 2};
    image.songLength = 3;
    // The break byte is two less than the row count, so 14 goes with 16 stored rows.
    image.patterns[0].breakRow = 14;
    image.patterns[0].storedRows = 16;
    image.patterns[2].cells[{0, 0}] = {1, 0, 0, 0};
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SongHeader& song = engine.song;
    EXPECT_STREQ(song.songName, "far song");
    // The last order is an index, one less than the song length of 3.
    EXPECT_EQ(song.lastOrder, 2);
    EXPECT_EQ(song.orderList[0], 2);
    EXPECT_EQ(song.initialSpeed, 7);
    EXPECT_EQ(song.initialTempo, 80);
    EXPECT_EQ(song.songFlags, SONG_ROW_PATTERNS);
    // Pans 0 and 15 become 2 and 62, which fits 2 + 4 * pan.
    EXPECT_EQ(song.channelPan[0], 2);
    EXPECT_EQ(song.channelPan[15], 62);
    unsigned rows = 0;
    StoredEntries(0, &rows);
    EXPECT_EQ(rows, 16u);
    EXPECT_EQ(song.patternTable[1], nullptr);
    // The pattern's tempo and the note share row 0, channel 0, so one entry carries both.
    EXPECT_EQ(EntriesAt(2, 0, 0), (std::vector<Entry>{{0, 0, 15, 4, 1, 49, -1}}));
}

TEST_F(FarTest, LongPatternIsCutAndTheSamplesStillFound)
{
    FarImage image;
    // 70 + 2 gives 72 rows, 8 more than the classic profile keeps.
    image.patterns[0].breakRow = 70;
    image.patterns[0].storedRows = 72;
    // Notes on both sides of the cut: row 63 must be the last entry, and row 64 must be gone.
    image.patterns[0].cells[{63, 1}] = {5, 0, 0, 0};
    image.patterns[0].cells[{64, 1}] = {6, 0, 0, 0};
    // Found only if the loader moves on by the stored size of pattern 0 and not by the 64 rows it
    // kept.
    image.patterns[1].cells[{0, 2}] = {7, 0, 0, 0};
    image.samples[0] = {12, 0, 0, 0, 0};
    // The classic profile's cut; the tracker's keeps the rows (tracker_timing_test).
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    unsigned rows = 0;
    std::vector<Entry> entries = StoredEntries(0, &rows);
    EXPECT_EQ(rows, 64u);
    EXPECT_EQ(entries.back(), (Entry{63, 1, -1, -1, 1, 53, -1}));
    EXPECT_EQ(EntriesAt(1, 0, 2), (std::vector<Entry>{{0, 2, -1, -1, 1, 55, -1}}));
    ASSERT_NE(Data(0), nullptr);
    // The last of the 12 bytes, so the data after both patterns was read from the right place to
    // its end.
    EXPECT_EQ(Data(0)[11], SampleByte(0, 11));
}

TEST_F(FarTest, SamplesByPresenceBits)
{
    FarImage image;
    // 9 bytes hold 4 whole 16-bit values. The byte left over must still be skipped to reach the
    // next header.
    image.samples[0] = {9, 0, 0, 1, 0};    // 16-bit, odd byte count
    image.samples[9] = {20, 4, 16, 0, 8};  // looped
    image.samples[63] = {3, 0, 0, 0, 0};
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    for (unsigned slot = 0; slot < 128; ++slot) {
        // Slots need not be adjacent: 0, 9 and 63 set bits in the first, second and last presence
        // bytes, and the other slots must stay null.
        bool present = slot == 0 || slot == 9 || slot == 63;
        EXPECT_EQ(engine.song.instrumentTable[slot] != nullptr, present) << slot;
    }
    EXPECT_STREQ(engine.song.instrumentTable[9]->name, "far sample 9");
    const SampleRecord* wide = Sample(0);
    EXPECT_EQ(wide->flags, SAMPLE_16BIT | SAMPLE_MODULE);
    // The unary plus makes a plain copy, as EXPECT_EQ takes its arguments by reference and a
    // packed field cannot always be bound to one.
    EXPECT_EQ(+wide->length, 4u);
    EXPECT_EQ(+wide->c5Speed, 8287u);
    EXPECT_EQ(wide->defaultVolume, 64);
    const SampleRecord* looped = Sample(9);
    EXPECT_EQ(looped->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    // The sample stores 20 bytes but ends at its loop end, 16.
    EXPECT_EQ(+looped->length, 16u);
    // The header after the odd byte is found where it stands.
    EXPECT_EQ(Data(9)[0], SampleByte(9, 0));
    EXPECT_EQ(Data(63)[2], SampleByte(63, 2));
}

}  // namespace

namespace {

// The frequency the sample of channel 0 plays at after each of `moments`
// (frames at 44,100 Hz, rising) of the song.
std::vector<double> FrequencyAt(const std::vector<uint8_t>& image, uint8_t profile, const std::vector<double>& moments)
{
    std::vector<double> out;
    EXPECT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
    EXPECT_EQ(tessel::LoadModule(const_cast<uint8_t*>(image.data()), IO_MEMORY,
                                 static_cast<uint32_t>(image.size())),
              ENGINE_OK);
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    std::vector<uint8_t> buffer;
    const VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
    uint32_t rendered = 0;
    for (double moment : moments) {
        const uint32_t frames = static_cast<uint32_t>(moment) - rendered;
        buffer.resize(size_t{frames} * 4 + 4);
        EXPECT_EQ(RenderOffline(buffer.data(), frames), ENGINE_OK);
        rendered += frames;
        out.push_back((voice.stepInteger * 65536.0 + voice.stepFraction) * 44100 / 65536);
    }
    StopMusic();
    StopOfflineRender();
    ReleaseSong();
    return out;
}

// The frequency in the middle of each of `rows` rows of 4 ticks at tempo 80
// (1,378.125 frames a tick).
std::vector<double> FrequencyPerRow(const std::vector<uint8_t>& image, uint8_t profile, unsigned rows)
{
    std::vector<double> moments;
    for (unsigned row = 0; row < rows; ++row) moments.push_back((row + 0.5) * 4 * 1378.125);
    return FrequencyAt(image, profile, moments);
}

}  // namespace

// A pitch slide moves the note once a row by as many Amiga periods as its
// parameter says, up (1x) or down (2x); a parameter of 0 repeats the last.
// The classic profile drops the commands.
TEST_F(FarTest, PitchSlidesMoveByAmigaPeriodsOnceARow)
{
    FarImage image;
    image.samples[0] = {256, 0, 256, 0, 8};
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.cells[{0, 0}] = {25, 0, 16, 0x00};  // an octave above C-5
    const uint8_t slides[] = {0x13, 0x13, 0x11, 0x24, 0x20};
    for (unsigned row = 0; row < std::size(slides); ++row) pattern.cells[{row + 1, 0}] = {0, 0, 0, slides[row]};
    const std::vector<uint8_t> song = image.Bytes();

    const double clock = 3546895;
    const std::vector<double> tracker = FrequencyPerRow(song, PROFILE_TRACKER, 6);
    ASSERT_EQ(tracker.size(), 6u);
    EXPECT_NEAR(tracker[0], 8287 * 2, 1);
    // Within what the linear pitch table resolves (1/768 octave, a fifth of a
    // period here).
    const double periods[] = {-3, -6, -7, -3, 1};
    for (unsigned row = 1; row < 6; ++row)
        EXPECT_NEAR(clock / tracker[row] - clock / tracker[0], periods[row - 1], 0.25) << "row " << row;
    for (double f : FrequencyPerRow(song, PROFILE_CLASSIC, 6)) EXPECT_NEAR(f, 8287 * 2, 1);
}

// Balance commands pan the channel in the tracker profile as the header's pans
// do (x * 4 + 2 of 0..64); the classic profile drops them.
TEST_F(FarTest, BalanceCommandsPanTheChannel)
{
    FarImage image;
    image.samples[0] = {256, 0, 256, 0, 8};
    FarImage::Pattern& pattern = image.patterns[0];
    const uint8_t balances[] = {0xB0, 0xB7, 0xBF};
    for (unsigned row = 0; row < std::size(balances); ++row) pattern.cells[{row, 1}] = {13, 0, 16, balances[row]};
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    std::vector<uint8_t> buffer(5513 * 4);
    const VoiceRecord& voice = engine.voices[engine.effectVoiceCount + 1];
    const unsigned pans[] = {2, 30, 62};
    for (unsigned row = 0; row < std::size(pans); ++row) {
        ASSERT_EQ(RenderOffline(buffer.data(), row == 0 ? 2756 : 5512), ENGINE_OK);
        EXPECT_EQ(voice.pan, pans[row]) << "row " << row;
    }
    StopMusic();
    StopOfflineRender();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    for (const Entry& e : StoredEntries(0)) EXPECT_NE(e.effect, SetPanning) << e;
}

// Retriggers (4x) and note offsets (Cx) count x of 6 ticks a row; the tracker
// profile writes them in the engine's ticks of the row at the tempo the
// patterns last set, rounded. Tone portamento, vibratos and volume slides
// become FAR's own commands, their 0 kept (it means something); a slide to
// volume sets (x + 1) * 4; fine tempo (Dx, Ex) is dropped. The classic profile
// drops them all.
TEST_F(FarTest, CommandsAsTheTrackerProfileWritesThem)
{
    FarImage image;  // tempo 4
    FarImage::Pattern& pattern = image.patterns[0];
    const uint8_t commands[] = {0x41, 0x43, 0x4F, 0x40, 0xC3, 0xC1, 0xC0, 0xF6, 0x43, 0xC5, 0x34, 0x64, 0x74, 0x84, 0x94, 0xA4,
                                0x30, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xAF, 0x5F, 0xD3, 0xE3};
    for (unsigned row = 0; row < std::size(commands); ++row) pattern.cells[{row, 0}] = {0, 0, 0, commands[row]};
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(StoredEntries(0), (std::vector<Entry>{{0, 0, Extended, 0x91, -1, -1, -1},
                                                    {1, 0, Extended, 0x92, -1, -1, -1},
                                                    {2, 0, Extended, 0x9A, -1, -1, -1},
                                                    {4, 0, Extended, 0xD2, -1, -1, -1},
                                                    {5, 0, Extended, 0xD1, -1, -1, -1},
                                                    {7, 0, SetSpeedTempo, 6, -1, -1, -1},
                                                    {8, 0, Extended, 0x93, -1, -1, -1},
                                                    {9, 0, Extended, 0xD5, -1, -1, -1},
                                                    {10, 0, FarTonePortamento, 4, -1, -1, -1},
                                                    {11, 0, FarVibrato, 4, -1, -1, -1},
                                                    {12, 0, FarVolumeSlide, 0x14, -1, -1, -1},
                                                    {13, 0, FarVolumeSlide, 0x24, -1, -1, -1},
                                                    {14, 0, FarVibrato, 0x14, -1, -1, -1},
                                                    {15, 0, SetVolume, 20, -1, -1, -1},
                                                    {16, 0, FarTonePortamento, 0, -1, -1, -1},
                                                    {17, 0, FarVibratoDepth, 0, -1, -1, -1},
                                                    {18, 0, FarVibrato, 0, -1, -1, -1},
                                                    {19, 0, FarVolumeSlide, 0x10, -1, -1, -1},
                                                    {20, 0, FarVolumeSlide, 0x20, -1, -1, -1},
                                                    {21, 0, FarVibrato, 0x10, -1, -1, -1},
                                                    {22, 0, SetVolume, 4, -1, -1, -1},
                                                    {23, 0, SetVolume, 64, -1, -1, -1},
                                                    {24, 0, FarVibratoDepth, 15, -1, -1, -1}}));
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    for (const Entry& e : StoredEntries(0)) EXPECT_TRUE(e.effect == -1 || e.effect == SetSpeedTempo) << e;
}

// What is heard: a retrigger of 3 at tempo 4 starts the sample again half way
// through the row (tick 2), as the reference player's 3 of 6 ticks does.
TEST_F(FarTest, RetriggerRestartsTheSampleHalfWayThroughTheRow)
{
    FarImage image;
    image.samples[0] = {20000, 0, 0, 0, 0};
    image.patterns[0].cells[{0, 0}] = {13, 0, 16, 0x43};
    for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
        ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
        ASSERT_EQ(StartMusic(), ENGINE_OK);
        std::vector<uint8_t> buffer(1378 * 4);
        const VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
        std::vector<uint32_t> positions;  // in the middle of ticks 0..3
        for (unsigned tick = 0; tick < 4; ++tick) {
            ASSERT_EQ(RenderOffline(buffer.data(), tick == 0 ? 689 : 1378), ENGINE_OK);
            positions.push_back(voice.position);
        }
        StopMusic();
        StopOfflineRender();
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        EXPECT_GT(positions[1], positions[0] + 200);
        if (profile == PROFILE_TRACKER) {
            EXPECT_NEAR(positions[2], positions[0], 8.0);
            EXPECT_GT(positions[3], positions[2] + 200);
        } else {
            EXPECT_GT(positions[2], positions[1] + 200);
        }
    }
}

namespace {

// Channel 0's voice after each of the song's first `ticks` ticks (no output).
std::vector<VoiceRecord> VoicePerTick(const std::vector<uint8_t>& image, uint8_t profile, unsigned ticks)
{
    std::vector<VoiceRecord> out;
    EXPECT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
    EXPECT_EQ(tessel::LoadModule(const_cast<uint8_t*>(image.data()), IO_MEMORY,
                                 static_cast<uint32_t>(image.size())),
              ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    for (unsigned t = 0; t < ticks; ++t) {
        SequencerTick();
        out.push_back(engine.voices[engine.effectVoiceCount]);
    }
    StopMusic();
    ReleaseSong();
    return out;
}

// The Amiga period channel 0's sample plays at, in the middle of each tick of
// a song at tempo 80.
std::vector<double> AmigaPeriodPerTick(const std::vector<uint8_t>& image, uint8_t profile, unsigned ticks)
{
    std::vector<double> moments;
    for (unsigned tick = 0; tick < ticks; ++tick) moments.push_back((tick + 0.5) * 1378.125);
    std::vector<double> out = FrequencyAt(image, profile, moments);
    for (double& value : out) value = 3546895.0 / value;
    return out;
}

}  // namespace

// Volume slides move the volume once a row, on its first tick, by x/4 of a
// step (x/240 of the loudest FAR volume, as the reference plays them), the
// fractions adding up over the rows; 0 repeats the last amount of the
// direction; the volume column starts them afresh; they stop at 0 and 64.
TEST_F(FarTest, VolumeSlidesMoveQuartersOfAStepOnceARow)
{
    FarImage image;
    image.samples[0] = {256, 0, 256, 0, 8};
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.cells[{0, 0}] = {13, 0, 9, 0x00};  // volume 32
    const std::vector<Cell> rows = {{0, 0, 0, 0x72}, {0, 0, 0, 0x72}, {0, 0, 0, 0x72}, {0, 0, 0, 0x72},
                                    {0, 0, 0, 0x70}, {0, 0, 0, 0x85}, {0, 0, 0, 0x80}, {0, 0, 17, 0x7F},
                                    {0, 0, 0, 0x81}, {0, 0, 1, 0x8F}};
    for (unsigned r = 0; r < rows.size(); ++r) pattern.cells[{r + 1, 0}] = rows[r];
    const std::vector<uint8_t> song = image.Bytes();

    const int tracker[] = {32, 32, 33, 33, 34, 34, 33, 32, 64, 63, 0};
    const int classic[] = {32, 32, 32, 32, 32, 32, 32, 32, 64, 64, 0};
    const std::vector<VoiceRecord> heard[] = {VoicePerTick(song, PROFILE_TRACKER, 44),
                                              VoicePerTick(song, PROFILE_CLASSIC, 44)};
    for (unsigned p = 0; p < 2; ++p) {
        ASSERT_EQ(heard[p].size(), 44u);
        for (unsigned row = 0; row < 11; ++row) {
            const int expected = (p == 0 ? tracker : classic)[row];
            EXPECT_EQ(heard[p][row * 4].volume, expected) << "row " << row << " profile " << p;
            EXPECT_EQ(heard[p][row * 4 + 3].volume, expected) << "row " << row << " profile " << p;
        }
    }
}

// A tone portamento slides x Amiga periods on each of the reference's 5 ticks
// after a row's first, spread over this row's ticks after its first (6, 7 and
// 7 of 20 at tempo 4), and goes on through the rows after it to the note,
// where it stops; a note of a cell without it starts at once and ends it, and a
// portamento of 0 holds the pitch without starting its note. The classic
// profile plays the notes at once.
TEST_F(FarTest, TonePortamentoSlidesAmigaPeriodsToTheNote)
{
    FarImage image;
    image.samples[0] = {256, 0, 256, 0, 8};
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.cells[{0, 0}] = {25, 0, 16, 0x00};  // 16,574 Hz: Amiga period 214
    pattern.cells[{1, 0}] = {13, 0, 0, 0x3F};   // to 8287 Hz (428), 75 a row
    pattern.cells[{5, 0}] = {25, 0, 0, 0x34};   // back, 20 a row
    pattern.cells[{8, 0}] = {13, 0, 0, 0x00};
    pattern.cells[{10, 0}] = {25, 0, 0, 0x30};
    const std::vector<uint8_t> song = image.Bytes();
    const double high = 3546895.0 / 16574, low = 3546895.0 / 8287;

    // Within what the linear pitch table resolves (1/768 octave, 0.4 periods at 428).
    const std::vector<double> tracker = AmigaPeriodPerTick(song, PROFILE_TRACKER, 48);
    ASSERT_EQ(tracker.size(), 48u);
    const double rowEnds[12] = {high,       high + 75, high + 150, low, low,  low - 20,
                                low - 40,   low - 60,  low,        low, low, low};
    for (unsigned row = 0; row < 12; ++row) EXPECT_NEAR(tracker[row * 4 + 3], rowEnds[row], 0.4) << "row " << row;
    const double row5[4] = {low, low - 6, low - 13, low - 20};
    for (unsigned tick = 0; tick < 4; ++tick) EXPECT_NEAR(tracker[5 * 4 + tick], row5[tick], 0.4) << "tick " << tick;

    const std::vector<double> classic = AmigaPeriodPerTick(song, PROFILE_CLASSIC, 48);
    ASSERT_EQ(classic.size(), 48u);
    const double notes[12] = {high, low, low, low, low, high, high, high, low, low, high, high};
    for (unsigned row = 0; row < 12; ++row) EXPECT_NEAR(classic[row * 4 + 3], notes[row], 0.4) << "row " << row;
}

// Vibrato at tempo 6, where this row's ticks are the reference's: a sine of
// 255 * depth / 128 Amiga periods (whole ones, the period raised first), its
// phase of 64 steps read on ticks 0 and 1 and moved by the speed after each
// of ticks 1..5. The depth any channel sets is the one each vibrato command
// after takes (a later channel's on the same row comes too late). A row
// without a vibrato plays the note plainly, and the phase waits; a sustained
// vibrato (9x) goes on through the rows after it, plain vibratos too, until a
// note, which starts the wave again; 6x with 0 plays the last speed. The
// classic profile plays no vibrato.
TEST_F(FarTest, VibratoSwingsAmigaPeriodsOnASine)
{
    FarImage image;
    image.speed = 6;
    image.samples[0] = {256, 0, 256, 0, 8};
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.cells[{0, 0}] = {25, 0, 16, 0x00};  // Amiga period 214
    pattern.cells[{0, 1}] = {0, 0, 0, 0x54};    // depth 4, set on another channel
    pattern.cells[{1, 0}] = {0, 0, 0, 0x68};
    pattern.cells[{2, 0}] = {0, 0, 0, 0x68};
    pattern.cells[{4, 0}] = {0, 0, 0, 0x98};    // sustained
    pattern.cells[{6, 0}] = {25, 0, 0, 0x00};
    pattern.cells[{7, 0}] = {0, 0, 0, 0x60};
    pattern.cells[{8, 0}] = {0, 0, 0, 0x98};
    pattern.cells[{8, 1}] = {0, 0, 0, 0x52};  // after channel 0's vibrato
    pattern.cells[{9, 0}] = {0, 0, 0, 0x60};
    // A sustained vibrato that took depth 0 waits, its wave held, until a
    // vibrato command takes a depth again.
    pattern.cells[{11, 0}] = {25, 0, 0, 0x00};
    pattern.cells[{11, 1}] = {0, 0, 0, 0x50};
    pattern.cells[{12, 0}] = {0, 0, 0, 0x98};
    pattern.cells[{14, 1}] = {0, 0, 0, 0x54};
    pattern.cells[{15, 0}] = {0, 0, 0, 0x90};
    const std::vector<uint8_t> song = image.Bytes();
    const int swing[16][6] = {{0, 0, 0, 0, 0, 0},    {0, 0, 5, 7, 5, 0},    {-5, -5, -7, -5, 0, 5},
                              {0, 0, 0, 0, 0, 0},    {7, 7, 5, 0, -5, -7},  {-5, -5, 0, 5, 7, 5},
                              {0, 0, 0, 0, 0, 0},    {0, 0, 5, 7, 5, 0},    {-5, -5, -7, -5, 0, 5},
                              {3, 3, 2, 0, -2, -3},  {-2, -2, 0, 2, 3, 2},  {0, 0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0, 0},    {0, 0, 0, 0, 0, 0},    {0, 0, 0, 0, 0, 0},
                              {0, 0, 5, 7, 5, 0}};
    const std::vector<double> tracker = AmigaPeriodPerTick(song, PROFILE_TRACKER, 96);
    const std::vector<double> classic = AmigaPeriodPerTick(song, PROFILE_CLASSIC, 96);
    ASSERT_EQ(tracker.size(), 96u);
    ASSERT_EQ(classic.size(), 96u);
    const double note = 3546895.0 / 16574;
    for (unsigned row = 0; row < 16; ++row) {
        for (unsigned tick = 0; tick < 6; ++tick) {
            EXPECT_NEAR(tracker[row * 6 + tick] - note, swing[row][tick], 0.3) << "row " << row << " tick " << tick;
            EXPECT_NEAR(classic[row * 6 + tick], note, 0.3) << "row " << row << " tick " << tick;
        }
    }
}

// The module and its AM copy render alike, sample for sample, in both
// profiles, with every FAR command playing.
TEST_F(FarTest, CommandsRenderTheSameFromTheAmCopy)
{
    FarImage image;
    image.samples[0] = {256, 0, 256, 0, 8};
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.cells[{0, 0}] = {25, 0, 12, 0x54};
    const uint8_t commands[] = {0x13, 0x24, 0x34, 0x42, 0x64, 0x73, 0x85, 0x92, 0xA9, 0xB3, 0xC2, 0xD1, 0xE1, 0xF5};
    for (unsigned k = 0; k < std::size(commands); ++k) {
        pattern.cells[{2 * k + 1, 0}] = {static_cast<uint8_t>(13 + k), 0, 0, commands[k]};
        pattern.cells[{2 * k + 2, 0}] = {0, 0, 0, 0x90};
    }
    const std::vector<uint8_t> module = image.Bytes();
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(Load(module), ENGINE_OK);
        std::vector<int16_t> original(2 * 60000), copied(2 * 60000);
        auto render = [](std::vector<int16_t>& out) {
            ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 22050), ENGINE_OK);
            ASSERT_EQ(StartMusic(), ENGINE_OK);
            ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(out.data()), 60000), ENGINE_OK);
            StopMusic();
            StopOfflineRender();
        };
        render(original);
        std::vector<uint8_t> am(SaveModule(nullptr, 0, 0));
        ASSERT_EQ(SaveModule(am.data(), IO_MEMORY, static_cast<uint32_t>(am.size())), am.size());
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
        ASSERT_EQ(Load(am), ENGINE_OK);
        render(copied);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        EXPECT_TRUE(copied == original) << "profile " << int(profile);
        EXPECT_GT(std::count_if(original.begin(), original.end(), [](int16_t v) { return v != 0; }), 30000);
    }
}
