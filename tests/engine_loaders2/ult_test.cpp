#include "mod_builder.h"
#include "module_images.h"

using namespace tessel;

namespace {

using UltTest = LoaderTest;

TEST_F(UltTest, TwoCommandsPerCell)
{
    const struct {
        Cell event;
        int effect, param, instrument, note;  // -1: none
    } cases[] = {
        {Event(0, 0, 0x3C, 0x10, 0x20), 12, 0x04, -1, -1},  // the larger number wins
        {Event(0, 0, 0x33, 0x11, 0x22), 3, 0x11, -1, -1},   // equal: the second
        {Event(0, 0, 0x90, 0x00, 0x10), 9, 0x40, -1, -1},
        {Event(0, 0, 0x09, 0x50, 0x00), 9, 0x40, -1, -1},   // times 4 in 8 bits
        {Event(0, 0, 0xB0, 0x00, 0x13), 14, 0x83, -1, -1},
        {Event(0, 0, 0x0E, 0x85, 0x00), 14, 0xE5, -1, -1},
        {Event(0, 0, 0x0E, 0x35, 0x00), 14, 0x35, -1, -1},
        {Event(0, 0, 0x05, 0x12, 0x00), -1, -1, -1, -1},
        {Event(0, 0, 0xA0, 0x00, 0x0F), 10, 0x0F, -1, -1},
        {Event(0, 0, 0xF0, 0x00, 0x06), 15, 0x06, -1, -1},
        {Event(1, 2, 0x00, 0x00, 0x00), -1, -1, 2, 37},
        {Event(72, 3, 0x00, 0x00, 0x00), -1, -1, 3, 108},
        {Event(73, 4, 0x00, 0x00, 0x00), -1, -1, 4, 0},
    };
    std::vector<Cell> events;
    for (const auto& c : cases) events.push_back(c.event);
    events.push_back(Rest(64 - static_cast<unsigned>(std::size(cases))));
    UltImage image;
    image.tracks[{0, 0}] = UltImage::Track(events);
    // The classic profile keeps one command of the two.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::vector<Entry> expected;
        if (c.effect >= 0 || c.instrument >= 0) expected.push_back({i, 0, c.effect, c.param, c.instrument, c.note, -1});
        EXPECT_EQ(EntriesAt(0, i, 0), expected) << "case " << i;
    }
}

TEST_F(UltTest, TrackerProfileKeepsBothCommands)
{
    const struct {
        Cell event;
        int effect, param, volume;  // -1: none
        int besideEffect = -1, besideParam = -1;  // the first command, beside the second
    } cases[] = {
        {Event(0, 0, 0x3C, 0x10, 0x20), 3, 0x20, 4},    // volume beside a portamento
        {Event(0, 0, 0xCA, 0x0F, 0x80), 10, 0x0F, 32},  // volume beside a slide
        {Event(0, 0, 0xCC, 0x10, 0x80), 12, 4, -1},     // two volumes: the second
        {Event(0, 0, 0x33, 0x11, 0x22), 3, 0x11, -1, 3, 0x22},  // both, the first beside
        {Event(0, 0, 0x4A, 0x02, 0x46), 10, 0x02, -1, 4, 0x46},  // vibrato beside a slide
        {Event(0, 0, 0xB1, 0x05, 0x0C), 1, 0x05, -1, 14, 0x8C},  // mapped alike
        {Event(0, 0, 0x15, 0x33, 0x04), 1, 0x04, -1},            // 5 is nothing: the first alone
        {Event(0, 0, 0x0A, 0x20, 0x00), 10, 0x20, -1},           // no first command
        {Event(0, 0, 0xF0, 0x00, 0x2F), 16, 0x2F, -1},  // speeds up to 0x2F
        {Event(0, 0, 0xF0, 0x00, 0x30), 17, 0x30, -1},  // tempos from 0x30
        {Event(0, 0, 0xF0, 0x00, 0x00), 16, 6, -1},     // 0: the starting speed
        {Event(0, 0, 0xFF, 0x1F, 0x20), 16, 0x1F, -1},  // two speeds: the second
        {Event(0, 0, 0xFF, 0x30, 0x2F), 16, 0x2F, -1},  // speed before tempo
        {Event(0, 0, 0xFF, 0x2F, 0x30), 16, 0x2F, -1},
        {Event(0, 0, 0xFF, 0x7D, 0x30), 17, 0x7D, -1},  // two tempos: the second
    };
    std::vector<Cell> events;
    for (const auto& c : cases) events.push_back(c.event);
    events.push_back(Rest(64 - static_cast<unsigned>(std::size(cases))));
    UltImage image;
    image.tracks[{0, 0}] = UltImage::Track(events);
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::vector<Entry> expected;
        if (c.besideEffect >= 0) expected.push_back({i, 0, c.besideEffect, c.besideParam, -1, -1, -1, true});
        expected.push_back({i, 0, c.effect, c.param, -1, -1, c.volume});
        EXPECT_EQ(EntriesAt(0, i, 0), expected) << "case " << i;
    }
}

// A note naming an instrument the song lacks (2, with one sample, or 255)
// silences its channel in the tracker profile, as the reference player plays
// it; the original rules play the last instrument on. The next note with
// instrument 1 sounds again.
TEST_F(UltTest, NoteOfAnAbsentInstrumentSilencesTheChannel)
{
    for (unsigned absent : {2u, 255u}) {
        UltImage image;
        UltImage::Sample sample;
        sample.dataEnd = sample.loopEnd = 1000;
        sample.flags = 8;  // looped
        image.samples = {sample};
        image.tracks[{0, 0}] = UltImage::Track(
            {Event(13, 1, 0, 0, 0), Event(13, absent, 0, 0, 0), Event(13, 1, 0, 0, 0), Rest(61)});
        for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
            ASSERT_EQ(StartMusic(), ENGINE_OK);
            std::vector<int> active;
            for (unsigned row = 0; row < 3; ++row) {
                for (unsigned t = 0; t < 6; ++t) SequencerTick();
                active.push_back(engine.voices[engine.effectVoiceCount].active != 0);
            }
            const bool tracker = profile == PROFILE_TRACKER;
            EXPECT_EQ(active, (std::vector<int>{1, tracker ? 0 : 1, 1})) << absent << " " << int(profile);
            StopMusic();
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        }
    }
}

TEST_F(UltTest, RepeatEvents)
{
    UltImage image;
    image.channels = 2;
    image.patterns = 2;
    image.orders = {0, 1};
    // Channel 0: one event, four repeated rows, a repeat of none, then a repeat
    // running past the last row, which is cut there.
    image.tracks[{0, 0}] = UltImage::Track({Event(10, 1, 0, 0, 0), Repeat(4, Event(12, 1, 0, 0, 0)),
                                            Repeat(0, Event(50, 1, 0, 0, 0)), Rest(50),
                                            Repeat(20, Event(14, 1, 0, 0, 0))});
    // The next track must be read from where that one really ended.
    image.tracks[{0, 1}] = UltImage::Track({Event(16, 2, 0, 0, 0), Rest(63)});
    image.tracks[{1, 0}] = UltImage::Track({Rest(63), Event(18, 3, 0, 0, 0)});
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    std::vector<Entry> expected = {{0, 0, -1, -1, 1, 46, -1}};
    for (unsigned row = 1; row <= 4; ++row) expected.push_back({row, 0, -1, -1, 1, 48, -1});
    for (unsigned row = 55; row <= 63; ++row) expected.push_back({row, 0, -1, -1, 1, 50, -1});
    expected.push_back({63, 1, -1, -1, 3, 54, -1});
    EXPECT_EQ(StoredEntries(0), expected);
    EXPECT_EQ(StoredEntries(1), (std::vector<Entry>{{0, 0, -1, -1, 2, 52, -1}}));
    EXPECT_EQ(engine.song.channelCount, 2);
}

TEST_F(UltTest, HeaderAndSamplesByVersion)
{
    UltImage image;
    image.channels = 3;
    image.pans[0] = 0, image.pans[2] = 15;
    image.orders = {0, 0, 0};
    image.samples = {
        {2, 10, 100, 112, 200, 8, -10, 8000},    // looped; rate and finetune
        {4, 12, 0, 8, 255, 4 | 8 | 16, 0, 9000},  // 16-bit ping-pong: loop halved, length not
    };
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    const SongHeader& song = engine.song;
    EXPECT_STREQ(song.songName, "ult song");
    EXPECT_EQ(song.lastOrder, 2);
    EXPECT_EQ(song.channelPan[0], 2);
    EXPECT_EQ(song.channelPan[2], 62);
    EXPECT_EQ(song.songFlags, SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    EXPECT_EQ(song.initialSpeed, 6);
    EXPECT_EQ(song.initialTempo, 125);

    const SampleRecord* looped = Sample(0);
    EXPECT_EQ(looped->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    EXPECT_EQ(+looped->length, 10u);
    EXPECT_EQ(+looped->loopStart, 2u);
    EXPECT_EQ(+looped->c5Speed, 7990u);
    EXPECT_EQ(looped->defaultVolume, 50);
    // The sample data follows the last track.
    EXPECT_EQ(Data(0)[0], SampleByte(0, 0));
    const SampleRecord* wide = Sample(1);
    EXPECT_EQ(wide->flags, SAMPLE_16BIT | SAMPLE_LOOP | SAMPLE_PINGPONG | SAMPLE_MODULE);
    EXPECT_EQ(+wide->loopStart, 2u);
    EXPECT_EQ(+wide->length, 6u);
    EXPECT_EQ(Data(1)[1], SampleByte(1, 1));
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    // Before version 4 the finetune is relative to 8363 and the header is 64
    // bytes; before version 3 there are no pans.
    image.version = '2';
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(+Sample(0)->c5Speed, 8353u);
    EXPECT_EQ(Data(1)[1], SampleByte(1, 1));
    for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(engine.song.channelPan[c], 30);
}

TEST_F(UltTest, BadHeadersAreRefused)
{
    UltImage laterVersion;
    laterVersion.version = '5';
    EXPECT_EQ(Load(laterVersion.Bytes()), ERR_NO_FORMAT);

}

TEST_F(UltTest, ChannelsPastThirtyTwoAreReadOverNotPlayed)
{
    // Tracks of different lengths in the channels that are not played: the
    // tracks after them and the sample data are still found.
    UltImage image;
    image.channels = 34;
    image.patterns = 2;
    image.pans[31] = 15, image.pans[32] = 3, image.pans[33] = 3;
    image.samples = {{0, 0, 0, 4, 255, 0, 0, 8363}};
    image.tracks[{32, 0}] = UltImage::Track({Event(20, 1, 0, 0, 0), Event(21, 1, 0, 0, 0), Rest(62)});
    image.tracks[{33, 1}] = UltImage::Track({Event(22, 1, 0, 0, 0), Rest(63)});
    image.tracks[{31, 1}] = UltImage::Track({Rest(5), Event(23, 1, 0, 0, 0), Rest(58)});
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(engine.song.channelCount, 32);
    EXPECT_EQ(engine.song.channelPan[31], 62);
    EXPECT_EQ(engine.song.channelPan[32], 32);
    EXPECT_EQ(StoredEntries(0), std::vector<Entry>{});
    EXPECT_EQ(StoredEntries(1), (std::vector<Entry>{{5, 31, -1, -1, 1, 59, -1}}));
    EXPECT_EQ(Data(0)[3], SampleByte(0, 3));
}

TEST_F(UltTest, SamplesPastTheInstrumentTableAreSkipped)
{
    UltImage image;
    image.samples.resize(130);
    image.samples[0] = {0, 0, 0, 4, 255, 0, 0, 8363};
    image.orders = {0, 0};
    image.tracks[{0, 0}] = UltImage::Track({Event(20, 1, 0, 0, 0), Rest(63)});
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_NE(engine.song.instrumentTable[127], nullptr);
    EXPECT_EQ(engine.song.lastOrder, 1);
    EXPECT_EQ(StoredEntries(0), (std::vector<Entry>{{0, 0, -1, -1, 1, 56, -1}}));
    EXPECT_EQ(Data(0)[3], SampleByte(0, 3));
}

TEST_F(UltTest, SampleEndingFarPastTheFileKeepsWhatIsThere)
{
    // Data ends that no file could reach: each sample takes the values the file
    // still holds.
    for (unsigned flags : {0u, 4u}) {
        UltImage image;
        image.samples = {{0, 0, 0, 100, 255, flags, 0, 8363}};
        std::vector<uint8_t> file = image.Bytes();
        Put32(file, 48 + 32 * image.textLines + 1 + 56, 0xF0000000);
        ASSERT_EQ(Load(file), ENGINE_OK) << flags;
        EXPECT_EQ(+Sample(0)->length, 100u) << flags;
        unsigned last = flags ? 199 : 99;
        EXPECT_EQ(Data(0)[last], SampleByte(0, last)) << flags;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

// A ULT stores no mixing volume: it plays at the level its trackers start a
// song with, also after a song whose file gave one.
TEST_F(UltTest, PlaysAtItsFormatsMixLevelAfterASongThatGaveOne)
{
    ModImage mod;
    mod.signature = "8CHN";
    mod.channels = 8;
    mod.SetCell(0, 0, 7, 428, 1, 0, 0);
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        unsigned level;
    } loads[] = {
        {"ULT", UltImage().Bytes(), 48},
        {"MOD of 8 channels", mod.Bytes(), 32},
        {"ULT after it", UltImage().Bytes(), 48},
    };
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    for (const auto& load : loads) {
        ASSERT_EQ(Load(load.image), ENGINE_OK) << load.what;
        EXPECT_EQ(engine.trackerSong.mixLevel, load.level) << load.what;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

}  // namespace
