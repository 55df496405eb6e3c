// Songs of random cells (in the tracker profile with second commands), orders and
// effects: whatever the cells say, the player stays inside its blocks (the
// sanitizers watch the reads), every tick ends, and the row and volume stay in range.
#include <cstring>
#include <random>

#include "formats/playback.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

class RandomSongs : public SongFixture {
protected:
    // Plays 40 random songs of the profile for 1500 ticks each, with effect numbers
    // below `effects` and speeds and tempos anywhere in 0..255; then walks each
    // song's length, which must end within the walk's bound.
    void PlayRandomSongs(uint8_t profile, unsigned effects, uint32_t seed);
};

void RandomSongs::PlayRandomSongs(uint8_t profile, unsigned effects, uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&random](unsigned limit) { return unsigned(random() % limit); };
    for (int song = 0; song < 40; ++song) {
        Restart();
        if (profile == PROFILE_TRACKER) SetSongPlayback(profile, static_cast<uint8_t>(pick(SOURCE_AM + 1)));
        unsigned channels = 1 + pick(8);
        RowSong(channels, {}, uint8_t(pick(8)));
        for (unsigned i = 0; i < 256; ++i) {
            unsigned choice = pick(10);
            engine.song.orderList[i] = uint8_t(choice == 0 ? 254 : choice == 1 ? 255 : pick(6));
        }
        engine.repeatSong = uint8_t(pick(2));
        engine.song.initialSpeed = uint8_t(1 + pick(6));
        AddInstrument(0, 2, 1 + pick(3000));
        AddInstrument(1, 1, 0);
        for (unsigned number = 0; number < 5; ++number) {  // pattern 5 stays missing
            unsigned rows = 1 + pick(70);
            Pattern pattern(rows);
            for (unsigned cell = pick(4 * rows); cell > 0; --cell) {
                Cell c{.channel = pick(channels + 2)};
                if (pick(2)) {
                    c.effect = int(pick(effects));
                    c.param = int(pick(256));
                }
                if (pick(2)) {
                    c.instrument = int(pick(4));
                    c.note = int(pick(130));
                }
                if (pick(3) == 0) c.volume = int(pick(profile == PROFILE_TRACKER ? 193 : 65));
                if (profile == PROFILE_TRACKER && pick(4) == 0) {
                    c.second = int(pick(effects));
                    c.secondParam = int(pick(256));
                }
                pattern.Add(pick(rows), c);
            }
            SetPattern(number, pattern.Bytes());
        }
        for (int tick = 0; tick < 1500; ++tick) {
            if (engine.playing == 0) engine.playing = 1;  // a stopped song is started again
            Tick();
            const PlayerState& player = engine.player;
            if (player.currentRow != 255) {
                ASSERT_LE(player.currentRow, player.lastRow);
            }
            for (unsigned c = 0; c < channels; ++c) {
                if (profile == PROFILE_CLASSIC) {
                    ASSERT_LE(Channel(c).volume, 64);
                }
                ASSERT_TRUE(Channel(c).pan <= 64 || Channel(c).pan >= PAN_SURROUND) << int(Channel(c).pan);
                if (Channel(c).active) {
                    ASSERT_LT(Channel(c).position, Channel(c).sampleEnd);
                }
            }
        }
        engine.playing = 1;
        EXPECT_LE(MeasureSongFrames(1), uint64_t{4 * 3600} * engine.mixRate);
    }
}

TEST_F(RandomSongs, PlayInsideTheirBlocks)
{
    PlayRandomSongs(PROFILE_CLASSIC, 16, 20261222);
}

TEST_F(RandomSongs, PlayInsideTheirBlocksWithTheTrackersRules)
{
    PlayRandomSongs(PROFILE_TRACKER, 256, 20261224);
}

}  // namespace
}  // namespace tessel::test
