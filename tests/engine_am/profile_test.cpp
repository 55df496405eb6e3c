// The playback profile a load gives its song, and how an AM file keeps it.
#include "../engine_formats/mod_builder.h"
#include "am_fixture.h"
#include "formats/playback.h"

using namespace tessel;

namespace {

// A song of one note, with sample 1 at period 428 and effect 8 (panning) with parameter 0xC0.
std::vector<uint8_t> SmallMod()
{
    ModImage mod;
    mod.samples[0].lengthWords = 16;
    mod.SetCell(0, 0, 0, 428, 1, 0x8, 0xC0);
    return mod.Bytes();
}

// Takes its image by value so that a temporary such as SmallMod() can be passed, which the
// fixture's Load, with its non-const reference, does not accept.
int LoadImage(std::vector<uint8_t> image)
{
    return LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size()));
}

uint32_t Le32At(const std::vector<uint8_t>& file, size_t at)
{
    // The top byte is widened before its shift because 0x80 or more shifted by 24 does not fit an
    // int. Bytes 10 01 00 00 give 0x110, or 272.
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t{file[at + 3]} << 24);
}

// Offset of the chunk's header, or 0 when the file has none of that name.
size_t FindChunk(const std::vector<uint8_t>& file, const char* id)
{
    // Chunks start after a 12-byte file header, so 0 can't be a real position. Each step skips the
    // 8-byte chunk header and the body without padding: a 5-byte body at 12 puts the next chunk at
    // 25.
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + Le32At(file, at + 4))
        if (std::memcmp(&file[at], id, 4) == 0) return at;
    return 0;
}

// The file with the body of its chunk `id` replaced.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> file, const char* id, std::vector<uint8_t> body)
{
    size_t at = FindChunk(file, id);
    EXPECT_NE(at, 0u);
    // The old length must be read before the erase, since it says how many bytes to remove.
    uint32_t old = Le32At(file, at + 4);
    file.erase(file.begin() + at + 8, file.begin() + at + 8 + old);
    file.insert(file.begin() + at + 8, body.begin(), body.end());
    auto put = [&file](size_t where, uint32_t value) {
        for (int k = 0; k < 4; ++k) file[where + k] = static_cast<uint8_t>(value >> (8 * k));
    };
    // Both lengths must follow the new body, or a walk over the chunks would land in the wrong
    // place. The file's own length, at offset 4, leaves out the first 8 bytes.
    put(at + 4, static_cast<uint32_t>(body.size()));
    put(4, static_cast<uint32_t>(file.size() - 8));
    return file;
}

}  // namespace

TEST_F(AmTest, LoadsPlayTrackerUnlessClassicIsChosen)
{
    ASSERT_EQ(LoadImage(SmallMod()), ENGINE_OK);
    EXPECT_EQ(engine.playback.profile, PROFILE_TRACKER);
    EXPECT_EQ(engine.playback.sourceFormat, SOURCE_MOD);
    EXPECT_TRUE(SongPlays(PLAY_PAN_FULL_RANGE));
    EXPECT_TRUE(SongPlays(PLAY_MOD_PERIODS));

    // The song loaded keeps its profile; the choice is for the loads after it.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    EXPECT_EQ(engine.playback.profile, PROFILE_TRACKER);
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    ASSERT_EQ(LoadImage(SmallMod()), ENGINE_OK);
    EXPECT_EQ(engine.playback.profile, PROFILE_CLASSIC);
    EXPECT_EQ(engine.playback.behaviours, Behaviours{});

    // An unknown profile is refused and the earlier choice stays in force.
    EXPECT_EQ(SetPlaybackProfile(2), ERR_BAD_ARGUMENT);
    EXPECT_EQ(engine.playbackProfile, PROFILE_CLASSIC);
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    // A fresh engine state chooses tracker again.
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    EXPECT_EQ(engine.playbackProfile, PROFILE_TRACKER);
}

TEST_F(AmTest, ClassicPlaysNoTrackerBehaviourForAnyFormat)
{
    // The loop relies on the source constants running without gaps from SOURCE_UNKNOWN to
    // SOURCE_AM; a format numbered after SOURCE_AM would not be covered.
    for (unsigned source = SOURCE_UNKNOWN; source <= SOURCE_AM; ++source) {
        EXPECT_EQ(DeriveBehaviours(PROFILE_CLASSIC, static_cast<uint8_t>(source)), Behaviours{}) << source;
        EXPECT_NE(DeriveBehaviours(PROFILE_TRACKER, static_cast<uint8_t>(source)), Behaviours{}) << source;
    }
}

TEST_F(AmTest, AmFilesKeepTheProfileTheyWereSavedWith)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        SCOPED_TRACE(profile);
        ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        ASSERT_EQ(LoadImage(SmallMod()), ENGINE_OK);
        engine.song.initialSpeed = 200;  // speeds beyond 32 round-trip as they are
        const Behaviours behaviours = engine.playback.behaviours;
        // Saved while its own profile is still the chosen one; the choice is switched to the
        // opposite before the load below, so a loader that followed the current choice would fail.
        std::vector<uint8_t> file = Save();
        // A classic song's file is what it was before profiles existed.
        EXPECT_EQ(FindChunk(file, "PLAY") != 0, profile == PROFILE_TRACKER);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);

        // Whatever the choice at load time, the file's own profile plays.
        ASSERT_EQ(SetPlaybackProfile(profile == PROFILE_TRACKER ? PROFILE_CLASSIC : PROFILE_TRACKER),
                  ENGINE_OK);
        ASSERT_EQ(Load(file), ENGINE_OK);
        EXPECT_EQ(engine.playback.profile, profile);
        // Without a PLAY chunk a classic file no longer tells its origin and counts as AM; the
        // tracker file's chunk still names MOD.
        EXPECT_EQ(engine.playback.sourceFormat, profile == PROFILE_TRACKER ? SOURCE_MOD : SOURCE_AM);
        EXPECT_EQ(engine.playback.behaviours, behaviours);
        EXPECT_EQ(engine.song.initialSpeed, 200);
        EXPECT_EQ(Save(), file);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(AmTest, PlaybackChunkIsChecked)
{
    ASSERT_EQ(LoadImage(SmallMod()), ENGINE_OK);
    // Saved under the tracker profile a fresh engine chooses, so the file has a PLAY chunk to
    // replace.
    const std::vector<uint8_t> file = Save();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    struct Case {
        std::vector<uint8_t> body;
        int result;
    };
    // The body is the profile byte, then the source byte. Both must be present and the profile
    // must be a known one.
    const Case cases[] = {
        {{PROFILE_TRACKER, SOURCE_S3M}, ENGINE_OK},
        {{PROFILE_TRACKER, SOURCE_S3M, 7, 7}, ENGINE_OK},  // later fields are passed over
        {{PROFILE_TRACKER}, ERR_NO_FORMAT},
        {{}, ERR_NO_FORMAT},
        {{2, SOURCE_MOD}, ERR_NO_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.size());
        std::vector<uint8_t> changed = WithChunk(file, "PLAY", c.body);
        ASSERT_EQ(Load(changed), c.result);
        if (c.result != ENGINE_OK) continue;
        // The song was saved as SOURCE_MOD, so S3M here can only come from the replaced chunk. The
        // behaviours match what is derived from the chunk's two values.
        EXPECT_EQ(engine.playback.sourceFormat, SOURCE_S3M);
        EXPECT_EQ(engine.playback.behaviours, DeriveBehaviours(PROFILE_TRACKER, SOURCE_S3M));
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(AmTest, SecondCommandsRoundTripAndDamagedOnesAreRefused)
{
    ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
    ASSERT_EQ(LoadImage(SmallMod()), ENGINE_OK);
    // One row: channel 0's second command (volume slide 3) before its entry
    // (portamento down 4), then channel 1's second command alone.
    const uint8_t bytes[] = {0, 0x01, 0, 0x03, 10, 0x80, 4, 2, 0x01, 1, 0x20, 10, 0};
    // The block comes from the engine's own allocator because the song's release will free it; the
    // pattern it replaces is freed first.
    auto* block = static_cast<uint8_t*>(engine.hooks.allocate(sizeof bytes));
    std::memcpy(block, bytes, sizeof bytes);
    engine.hooks.release(engine.song.patternTable[0]);
    engine.song.patternTable[0] = block;
    // The block names channels 0 and 1, so two channels are the fewest that make it valid.
    engine.song.channelCount = 2;
    const std::vector<uint8_t> file = Save();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    std::vector<uint8_t> copy = file;
    ASSERT_EQ(Load(copy), ENGINE_OK);
    EXPECT_EQ(std::memcmp(engine.song.patternTable[0], bytes, sizeof bytes), 0);
    EXPECT_EQ(Save(), file);
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    // Skips the 8-byte chunk header and the 5 bytes ahead of the pattern block, so the offsets
    // below index into `bytes`.
    const size_t at = FindChunk(file, "PATT") + 8 + 5;
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Offsets 2 and 9 hold the channels of the two second commands. Channel 31 is below 64 but
    // outside this two-channel song; 64 is too high for any song. Offset 12 is the closing zero,
    // without which the row runs on past the block.
    for (const Damage& d : {Damage{"channel beyond the song's", 9, 31}, Damage{"channel beyond 63", 2, 64},
                            Damage{"runs past the block", 12, 0x01}}) {
        std::vector<uint8_t> damaged = file;
        damaged[at + d.offset] = d.value;
        EXPECT_EQ(Load(damaged), ERR_NO_FORMAT) << d.what;
        // A refused load must leave no song behind, which shows as a channel count of 0.
        EXPECT_EQ(engine.song.channelCount, 0) << d.what;
        ReleaseSong();
    }
    // A classic song holds none.
    std::vector<uint8_t> classic = WithChunk(file, "PLAY", {PROFILE_CLASSIC, SOURCE_MOD});
    EXPECT_EQ(Load(classic), ERR_NO_FORMAT);
}

TEST_F(AmTest, SongValuesKeepTheMixLevelAndFirstVersionsPlayAtFullLevel)
{
    ModImage mod;
    mod.signature = "8CHN";
    mod.channels = 8;
    mod.samples[0].lengthWords = 16;
    mod.SetCell(0, 0, 7, 428, 1, 0, 0);
    ASSERT_EQ(LoadImage(mod.Bytes()), ENGINE_OK);
    // The level must differ from the 64 that the oldest form falls back to, or the cases below
    // could not tell a kept level from the default.
    ASSERT_EQ(engine.trackerSong.mixLevel, 32);
    const std::vector<uint8_t> file = Save();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    const size_t at = FindChunk(file, "TRKS");
    ASSERT_NE(at, 0u);
    const std::vector<uint8_t> body(file.begin() + at + 8, file.begin() + at + 8 + Le32At(file, at + 4));
    ASSERT_EQ(body.size(), 2u + 8 + 3);
    // The 13-byte body ends in a version byte at index 10, the mix level at 11 and the IT effects'
    // kind at 12. The oldest form stops before all three.
    const std::vector<uint8_t> first(body.begin(), body.end() - 3);
    std::vector<uint8_t> second(body.begin(), body.end() - 1);
    // Dropping the last byte leaves 12, so size - 2 is index 10, the version byte, which must say
    // 2 to match the shorter body.
    second[second.size() - 2] = 2;

    // The refused cases are a level above 64, version 4, a kind of 2, and a body cut to 12 bytes
    // whose version byte was not lowered. Their level of 0 is never compared.
    const struct {
        std::vector<uint8_t> body;
        int result;
        unsigned level;
    } cases[] = {
        {body, ENGINE_OK, 32},
        {second, ENGINE_OK, 32},  // written before the IT effects' kind was kept
        {first, ENGINE_OK, 64},   // written before the level was kept
        {[&] { auto b = body; b[b.size() - 2] = 65; return b; }(), ERR_NO_FORMAT, 0},
        {[&] { auto b = body; b[b.size() - 3] = 4; return b; }(), ERR_NO_FORMAT, 0},
        {[&] { auto b = body; b.back() = 2; return b; }(), ERR_NO_FORMAT, 0},
        {std::vector<uint8_t>(body.begin(), body.end() - 1), ERR_NO_FORMAT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.size());
        std::vector<uint8_t> changed = WithChunk(file, "TRKS", c.body);
        ASSERT_EQ(Load(changed), c.result);
        // A refused load has no level to check and no song to release.
        if (c.result != ENGINE_OK) continue;
        EXPECT_EQ(engine.trackerSong.mixLevel, c.level);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}
