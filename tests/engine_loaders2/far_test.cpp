#include "module_images.h"

using namespace tessel;

namespace {

using FarTest = LoaderTest;

TEST_F(FarTest, CellsVolumesAndTempo)
{
    FarImage image;
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.tempo = 5;
    pattern.cells[{1, 0}] = {12, 0, 0, 0x00};    // note, instrument 1, no volume
    pattern.cells[{2, 1}] = {0, 0, 1, 0x00};     // volume 0
    pattern.cells[{3, 2}] = {0, 0, 17, 0x00};    // volume 64
    pattern.cells[{4, 3}] = {0, 0, 9, 0x00};     // volume 8 stands for 32 (nibbles swapped)
    pattern.cells[{5, 4}] = {0, 0, 18, 0x00};    // 68 beyond the scale: held at 64
    pattern.cells[{6, 5}] = {30, 4, 0, 0x34};    // a slide: dropped
    pattern.cells[{7, 15}] = {0, 0, 0, 0xF3};    // tempo 3 kept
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
    image.text = "some song text that is skipped";
    image.speed = 7;
    image.pans[0] = 0, image.pans[15] = 15;
    image.orders = {2, 0, 2};
    image.songLength = 3;
    image.patterns[0].breakRow = 14;
    image.patterns[0].storedRows = 16;
    image.patterns[2].cells[{0, 0}] = {1, 0, 0, 0};
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SongHeader& song = engine.song;
    EXPECT_STREQ(song.songName, "far song");
    EXPECT_EQ(song.lastOrder, 2);
    EXPECT_EQ(song.orderList[0], 2);
    EXPECT_EQ(song.initialSpeed, 7);
    EXPECT_EQ(song.initialTempo, 80);
    EXPECT_EQ(song.songFlags, SONG_ROW_PATTERNS);
    EXPECT_EQ(song.channelPan[0], 2);
    EXPECT_EQ(song.channelPan[15], 62);
    unsigned rows = 0;
    StoredEntries(0, &rows);
    EXPECT_EQ(rows, 16u);
    EXPECT_EQ(song.patternTable[1], nullptr);
    EXPECT_EQ(EntriesAt(2, 0, 0), (std::vector<Entry>{{0, 0, 15, 4, 1, 49, -1}}));
}

TEST_F(FarTest, LongPatternIsCutAndTheSamplesStillFound)
{
    FarImage image;
    image.patterns[0].breakRow = 70;
    image.patterns[0].storedRows = 72;
    image.patterns[0].cells[{63, 1}] = {5, 0, 0, 0};
    image.patterns[0].cells[{64, 1}] = {6, 0, 0, 0};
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
    EXPECT_EQ(Data(0)[11], SampleByte(0, 11));
}

TEST_F(FarTest, SamplesByPresenceBits)
{
    FarImage image;
    image.samples[0] = {9, 0, 0, 1, 0};    // 16-bit, odd byte count
    image.samples[9] = {20, 4, 16, 0, 8};  // looped
    image.samples[63] = {3, 0, 0, 0, 0};
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    for (unsigned slot = 0; slot < 128; ++slot) {
        bool present = slot == 0 || slot == 9 || slot == 63;
        EXPECT_EQ(engine.song.instrumentTable[slot] != nullptr, present) << slot;
    }
    EXPECT_STREQ(engine.song.instrumentTable[9]->name, "far sample 9");
    const SampleRecord* wide = Sample(0);
    EXPECT_EQ(wide->flags, SAMPLE_16BIT | SAMPLE_MODULE);
    EXPECT_EQ(+wide->length, 4u);
    EXPECT_EQ(+wide->c5Speed, 8287u);
    EXPECT_EQ(wide->defaultVolume, 64);
    const SampleRecord* looped = Sample(9);
    EXPECT_EQ(looped->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    EXPECT_EQ(+looped->length, 16u);
    // The header after the odd byte is found where it stands.
    EXPECT_EQ(Data(9)[0], SampleByte(9, 0));
    EXPECT_EQ(Data(63)[2], SampleByte(63, 2));
}

}  // namespace

namespace {

// The frequency the sample of channel 0 plays at, in the middle of each of
// `rows` rows of 4 ticks at tempo 80 (1,378.125 frames a tick at 44,100 Hz).
std::vector<double> FrequencyPerRow(const std::vector<uint8_t>& image, uint8_t profile, unsigned rows)
{
    std::vector<double> out;
    EXPECT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
    EXPECT_EQ(tessel::LoadModule(const_cast<uint8_t*>(image.data()), IO_MEMORY,
                                 static_cast<uint32_t>(image.size())),
              ENGINE_OK);
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    std::vector<uint8_t> buffer(5513 * 4);
    const VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
    for (unsigned row = 0; row < rows; ++row) {
        const uint32_t frames = row == 0 ? 2756 : (row % 2 ? 5512 : 5513);
        EXPECT_EQ(RenderOffline(buffer.data(), frames), ENGINE_OK);
        out.push_back((voice.stepInteger * 65536.0 + voice.stepFraction) * 44100 / 65536);
    }
    StopMusic();
    StopOfflineRender();
    ReleaseSong();
    return out;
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
// patterns last set, rounded. The classic profile drops them, and the vibrato,
// volume and tone commands stay dropped in both.
TEST_F(FarTest, RetriggersAndNoteOffsetsInTicksOfTheRow)
{
    FarImage image;  // tempo 4
    FarImage::Pattern& pattern = image.patterns[0];
    const uint8_t commands[] = {0x41, 0x43, 0x4F, 0x40, 0xC3, 0xC1, 0xC0, 0xF6, 0x43, 0xC5, 0x34, 0x64, 0x74, 0x84, 0x94, 0xA4};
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
                                                    {9, 0, Extended, 0xD5, -1, -1, -1}}));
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
