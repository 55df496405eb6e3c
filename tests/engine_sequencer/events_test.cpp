// Event mode: groups and their delays, blocks from the callback and the order list,
// note and control events.
#include <vector>

#include "sequencer/events.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

// The block the callback hands out (null: none) and the ticks it was asked on.
std::vector<uint8_t>* callbackBlock = nullptr;
// One tick stamp is appended per request. The list is global and outlives a test, so SetUp empties
// it.
std::vector<uint32_t> callbackTicks;

// Event mode asks for a block with no voice, no buffer and a size of 0. The pointer returned leads
// straight into the test's vector, so that vector has to stay alive while the block plays.
void* NextBlock(VoiceRecord* voice, void* buffer, uint32_t bytes)
{
    EXPECT_EQ(voice, nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0u);
    callbackTicks.push_back(engine.tickStamp);
    return callbackBlock ? callbackBlock->data() : nullptr;
}

// Blocks come from two sources: the callback is asked first, and when it returns null the order
// list supplies the next one. Tests that leave callbackBlock null therefore play the patterns they
// set.
class EventMode : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        callbackBlock = nullptr;
        callbackTicks.clear();
        engine.song.channelCount = 2;
        engine.song.songFlags = 0;
        engine.song.initialSpeed = 48;
        engine.song.initialTempo = 120;
        engine.song.lastOrder = 0;
        engine.song.orderList[0] = 0;
        engine.song.orderList[1] = 255;
        engine.streamCallback = NextBlock;
        engine.repeatSong = 0;
        engine.playing = 1;
        engine.player.tempo = 120;
        engine.player.speed = 48;
        AddInstrument(3, 1);
    }
    // Plays `block` from the callback once, on the first tick.
    void PlayBlock(std::vector<uint8_t> block)
    {
        // The block moves into a member because its delays can outlast this call. Clearing
        // callbackBlock afterwards keeps the same bytes from being handed out again once the block
        // has ended.
        fed = std::move(block);
        callbackBlock = &fed;
        Tick();
        callbackBlock = nullptr;
    }
    std::vector<uint8_t> fed;
};

TEST_F(EventMode, CallbackBlockFiresAtItsDelaysAndIsFollowedOnTheNextTick)
{
    // Read as events: control 0 puts instrument 3 on channel 0; note byte 72 starts note 60 at
    // volume 64; 0x80 waits 6 ticks, low byte first, and then carries note byte 200, a key-off; a
    // delay of 0 ends the block.
    std::vector<uint8_t> block{0x40, 0x00, 0x03, 0x00, 0x48, 0x40, 0x80,
                               0x06, 0x00, 0xC8, 0x00, 0x80, 0x00, 0x00};
    callbackBlock = &block;
    VoiceRecord& voice = Channel(0);
    Tick();
    EXPECT_EQ(voice.instrument, 3);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.volume, 64);
    EXPECT_EQ(voice.active, 0xFF);
    Tick(5);
    EXPECT_EQ(voice.note, 60);
    Tick();  // six ticks after the first group
    EXPECT_EQ(voice.note, KEY_OFF);
    EXPECT_EQ(voice.active, 0xFF);
    EXPECT_EQ(engine.player.lastRow, 0);
    Tick();
    EXPECT_EQ(voice.note, 60);
    // The key-off and the end of the block both fall on tick 7, so the next request comes on tick
    // 8 and none is made in between.
    EXPECT_EQ(callbackTicks, (std::vector<uint32_t>{1, 8}));
    EXPECT_EQ(engine.player.currentOrder, 255);  // the order list stood still
}

TEST_F(EventMode, OrderBlocksPlayOneGroupPerTickWithDelaysOfOne)
{
    engine.song.lastOrder = 1;
    engine.song.orderList[1] = 1;
    // A status byte with the top bit set carries a delay and then the event itself, so 74, 11
    // needs no status byte of its own. The low bits still name the channel, as 0x81 does for
    // channel 1 in the next pattern.
    SetPattern(0, {0x00, 72, 10, 0x80, 1, 0, 74, 11, 0x80, 1, 0, 76, 12, 0x80, 0, 0});
    SetPattern(1, {0x81, 2, 0, 79, 13, 0x80, 0, 0});
    VoiceRecord& voice = Channel(0);
    voice.instrument = 3;
    std::vector<int> notes;
    for (int i = 0; i < 3; ++i) {
        Tick();
        notes.push_back(voice.note);
        EXPECT_EQ(voice.volume, 10 + i);
        EXPECT_EQ(engine.player.currentOrder, 0);
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 62, 64}));
    // 22050 * 60 / (120 * 48) is 229.7, cut to 229.
    EXPECT_EQ(engine.samplesPerTick, 229);  // restarted at the initial tempo and speed
    Tick();
    EXPECT_EQ(engine.player.currentOrder, 1);
    EXPECT_EQ(Channel(1).note, KEY_OFF);
    Tick(2);
    EXPECT_EQ(Channel(1).note, 67);  // channel 1 has no instrument: nothing starts
    EXPECT_EQ(Channel(1).active, 0);
    Tick();  // the block has ended; the song without repeat stops
    EXPECT_EQ(engine.playing, 0);
    // The callback was asked on ticks 1, 4 and 7, before each order step and once more before the
    // song stopped.
    EXPECT_EQ(callbackTicks.size(), 3u);
}

TEST_F(EventMode, MissingOrderBlockEndsAtOnce)
{
    engine.song.lastOrder = 1;
    // Order 0 names a pattern that is not set. It counts as an empty block: the first tick plays
    // nothing and the second moves on to order 1.
    engine.song.orderList[0] = 5;
    engine.song.orderList[1] = 0;
    SetPattern(0, {0x00, 72, 10, 0x80, 0, 0});
    Tick();
    EXPECT_EQ(engine.player.lastRow, 0);
    EXPECT_EQ(Channel(0).note, KEY_OFF);
    Tick();
    EXPECT_EQ(engine.player.currentOrder, 1);
    EXPECT_EQ(Channel(0).note, 60);
}

TEST_F(EventMode, NoteEvents)
{
    // Notes are the byte less 12, so 72 gives 60 and 12 gives 0. A key-off leaves the active mark
    // and the volume alone. Without a usable instrument the note is still recorded, but the voice
    // goes inactive and keeps its volume.
    struct Case {
        uint8_t noteByte;
        int instrument;  // the voice's slot before the event
        int note, active, volume;
    };
    for (Case c : {Case{72, 3, 60, 0xFF, 33}, Case{12, 3, 0, 0xFF, 33}, Case{200, 3, KEY_OFF, 0x11, 5},
                   Case{72, 9, 60, 0, 5}, Case{72, NO_INSTRUMENT, 60, 0, 5}}) {
        Restart();
        VoiceRecord& voice = Channel(0);
        voice.instrument = static_cast<uint8_t>(c.instrument);
        // 0x11 is neither of the values the engine writes here, so an untouched mark can be told
        // from a written one.
        voice.active = 0x11;
        voice.volume = 5;
        PlayBlock({0x00, c.noteByte, 33, 0x80, 0, 0});
        EXPECT_EQ(voice.note, c.note) << int(c.noteByte);
        EXPECT_EQ(voice.active, c.active) << int(c.noteByte);
        EXPECT_EQ(voice.volume, c.volume) << int(c.noteByte);
    }
}

TEST_F(EventMode, ControlEvents)
{
    VoiceRecord& voice = Channel(0);
    voice.baseVolume = 50;
    voice.period = voice.basePeriod = 15360;
    // Control 2 changes the volume but not the base volume. Control 4 takes two bytes, low byte
    // first, so 0x00, 0xFF is a bend of -256; the other codes here take one.
    PlayBlock({0x40, 1, 20, 0x40, 2, 30, 0x40, 3, 99, 0x40, 4, 0x00, 0xFF, 0x40, 5, 96, 0x80, 0, 0});
    EXPECT_EQ(voice.pan, 20);
    EXPECT_EQ(voice.volume, 30);
    EXPECT_EQ(voice.baseVolume, 50);
    EXPECT_EQ(voice.period, 15360);  // a bend leaves the periods
    EXPECT_EQ(voice.basePeriod, 15360);
    EXPECT_EQ(engine.player.speed, 96);
    EXPECT_EQ(engine.samplesPerTick, 114);  // 22050 Hz at 120 beats of 96 ticks

    Restart();
    PlayBlock({0x40, 6, 60, 0x80, 0, 0});
    EXPECT_EQ(engine.player.tempo, 60);
    EXPECT_EQ(engine.samplesPerTick, 22050 * 60 / (60 * 48));
}

TEST_F(EventMode, UndefinedCodeTakesNoArgumentAndOtherChannelsArePassedOver)
{
    VoiceRecord& voice = Channel(0);
    voice.instrument = 3;
    // Code 9 ends after two bytes, so the 0x00 that follows opens a note event. The events for
    // channel 5 are read at full length but not applied, because the song has two channels.
    PlayBlock({0x40, 9, 0x00, 72, 20, 0x45, 2, 30, 0x05, 74, 40, 0x80, 0, 0});
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.volume, 20);
    EXPECT_EQ(engine.voices[5].volume, 0);
    EXPECT_EQ(engine.voices[5].note, KEY_OFF);
}

TEST_F(EventMode, EventLengths)
{
    // A length of 0 means the event does not fit in the bytes given. A delay adds two bytes to the
    // event it carries, but a delay of 0 is complete at three, whatever follows.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    const Case cases[] = {
        {{0x00, 72, 64}, 3},       {{0x80, 1, 0, 72, 64}, 5}, {{0x40, 4, 0, 1}, 4},
        {{0x40, 9, 7}, 2},         {{0xC0, 5, 0, 5, 96}, 5},  {{0x80, 0, 0, 9}, 3},
        {{0x40, 4, 0}, 0},         {{0x80, 1}, 0},            {{0x00, 72}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventLength(c.bytes.data(), uint32_t(c.bytes.size())), c.length)
            << int(c.bytes[0]) << " " << int(c.bytes[1]);

    std::vector<uint8_t> block{0x40, 0x00, 0x03, 0x00, 0x48, 0x40, 0x80,
                               0x06, 0x00, 0xC8, 0x00, 0x80, 0x00, 0x00, 0x55};
    // The trailing 0x55 lies after the end mark and is not counted. Cut to 13 bytes the end mark
    // is incomplete; cut to 11 the events are whole but no end mark follows, and both give 0.
    EXPECT_EQ(EventBlockLength(block.data(), 15), 14u);
    EXPECT_EQ(EventBlockLength(block.data(), 13), 0u);
    EXPECT_EQ(EventBlockLength(block.data(), 11), 0u);
}

}  // namespace
}  // namespace tessel::test
