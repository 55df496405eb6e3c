/*
 * Starts effects from loose samples and from an instrument in the song's slot 0, then checks the
 * voice record each call returns and the neighbouring slots. Nothing is rendered: the checks read
 * the fields the play, bend, release and stop calls leave behind. A play call with voice number 0
 * lets the engine pick a slot, while number n names Slot(n - 1). The tests share the one global
 * engine, so slot contents, engine.tickStamp and the effect voice count carry over from one step
 * of a test to the next.
 */
#include "effects_fixture.h"

using namespace tessel;

namespace {

// The song's slot 0 holds a 100-value instrument for the test's length.
struct TestInstrument {
    explicit TestInstrument(uint8_t sampleFlags) { AddTestInstrument(0, 100, sampleFlags, 33); }
    // Runs when the test body returns, even after a failed ASSERT, and before the fixture's
    // TearDown, so the engine's release hook is still usable. The sample data goes first because
    // it is reached through the instrument record, and clearing the table entry leaves no pointer
    // to freed memory.
    ~TestInstrument()
    {
        InstrumentRecord*& entry = engine.song.instrumentTable[0];
        engine.hooks.release(InstrumentSample(entry, 0)->data);
        engine.hooks.release(entry);
        entry = nullptr;
    }
};

}  // namespace

TEST_F(EffectsTest, StealsTheOldestOrdinaryEffectLowestSlotFirst)
{
    TestSample sample(100, SAMPLE_LOOP);
    // The five plays fill slots 0 to 4 in order, one stamp each. Slots 2 and 3 tie on the oldest
    // stamp, 9, so the sixth play below has to take slot 2 and give it the new stamp, 20.
    for (uint32_t stamp : {10u, 12u, 9u, 9u, 15u}) {
        engine.tickStamp = stamp;
        ASSERT_NE(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0), nullptr);
    }
    engine.tickStamp = 20;
    EXPECT_EQ(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0), Slot(2));
    EXPECT_EQ(Slot(2)->ownerStamp, 20u);
    // A slot that has ended is free again and comes before any stealing.
    Slot(4)->active = 0;
    EXPECT_EQ(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0), Slot(4));
}

TEST_F(EffectsTest, ProtectedAndStreamedEffectsAreNeverStolen)
{
    TestSample looped(100, SAMPLE_LOOP);
    TestSample streamed(65536, SAMPLE_LOOP, LOAD_STREAM_BUFFER);
    for (int k = 0; k < 4; ++k) ASSERT_NE(PlayEffectSample(0, &looped.record, 8000, 64, 32, 1), nullptr);
    // The fifth voice passes 0 for protection, yet its streamed sample alone gives it a stamp that
    // rules out stealing. With four protected voices beside it, an automatic pick finds no slot
    // and returns null.
    ASSERT_NE(PlayEffectSample(0, &streamed.record, 8000, 64, 32, 0), nullptr);
    EXPECT_EQ(Slot(4)->ownerStamp, OWNER_STREAMED);
    EXPECT_EQ(PlayEffectSample(0, &looped.record, 8000, 64, 32, 0), nullptr);
    // An explicit voice number takes its slot regardless.
    EXPECT_EQ(PlayEffectSample(3, &looped.record, 8000, 64, 32, 0), Slot(2));
}

TEST_F(EffectsTest, RefusesWhatCannotBePlayed)
{
    TestSample sample(100, 0);
    EXPECT_EQ(PlayEffectSample(0, nullptr, RATE_DEFAULT, 255, 255, 0), nullptr);
    EXPECT_EQ(PlayEffectSample(6, &sample.record, RATE_DEFAULT, 255, 255, 0), nullptr);
    sample.record.magic[0] = 'X';
    EXPECT_EQ(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0), nullptr);
    // Restores the magic so that the refusal below can only come from the voice count of zero.
    sample.record.magic[0] = 'S';
    ASSERT_EQ(SetEffectVoiceCount(0), 0);
    EXPECT_EQ(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0), nullptr);
    EXPECT_EQ(PlayEffectNote(0, 0, 60, 0, 255, 255, 0), nullptr);
}

TEST_F(EffectsTest, VolumePanAndRateFollowTheArgumentRules)
{
    TestSample sample(1000, 0);
    // A volume or pan of 255 and RATE_DEFAULT take the sample's own values, here 50, 20 and 8363
    // Hz. Other volumes are capped at 64, and so are the pans 100 and 65, but 0xA0, with its top
    // bit set, passes unchanged. The step is the rate over the mixing rate in 16.16 fixed point:
    // 33075 / 22050 is 1.5, stored as 1 and 0x8000.
    struct Case {
        uint32_t volume, pan, rate;
        uint8_t wantVolume, wantPan;
        uint8_t wantStep;
        uint16_t wantFraction;
    };
    // At 22050 Hz: 44100 Hz steps 2.0, 33075 Hz 1.5, the sample's 8363 Hz 0.379...
    const Case cases[] = {
        {200, 100, 44100, 64, 64, 2, 0},
        {255, 255, RATE_DEFAULT, 50, 20, 0, static_cast<uint16_t>((8363ull << 16) / 22050)},
        {10, 0xA0, 33075, 10, 0xA0, 1, 0x8000},
        {64, 65, 22050, 64, 64, 1, 0},
    };
    for (const Case& c : cases) {
        VoiceRecord* v = PlayEffectSample(1, &sample.record, c.rate, c.volume, c.pan, 0);
        ASSERT_EQ(v, Slot(0));
        EXPECT_EQ(v->volume, c.wantVolume);
        EXPECT_EQ(v->baseVolume, c.wantVolume);
        EXPECT_EQ(v->pan, c.wantPan);
        EXPECT_EQ(v->stepInteger, c.wantStep);
        EXPECT_EQ(v->stepFraction, c.wantFraction);
        EXPECT_EQ(v->active, 0xFF);
        EXPECT_EQ(v->instrument, NO_INSTRUMENT);
        EXPECT_EQ(v->note, 60);
        EXPECT_EQ(v->sampleEnd, 1000u);
        EXPECT_EQ(v->data, sample.data.data());
    }
    VoiceRecord* v = Slot(0);
    // On a running voice the default values mean "keep" rather than "take the sample's": pan 64
    // and rate 22050 are still those of the last case above.
    EXPECT_EQ(SetEffectParams(v, RATE_DEFAULT, 40, 255), ENGINE_OK);
    EXPECT_EQ(v->volume, 40);
    EXPECT_EQ(v->pan, 64);
    EXPECT_EQ(v->c4Speed, 22050u);
    EXPECT_EQ(SetEffectParams(v, 11025, 90, 30), ENGINE_OK);
    EXPECT_EQ(v->stepFraction, 0x8000);
    EXPECT_EQ(v->volume, 64);
    EXPECT_EQ(v->pan, 30);
}

TEST_F(EffectsTest, ProtectTwoGuardsOnlyNotes)
{
    TestSample sample(100, 0);
    TestInstrument instrument(0);
    engine.tickStamp = 7;
    // The same protection value, 2, leaves a sample with the ordinary tick stamp but protects a
    // note.
    EXPECT_EQ(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 2)->ownerStamp, 7u);
    EXPECT_EQ(PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 1)->ownerStamp,
              OWNER_PROTECTED);
    EXPECT_EQ(PlayEffectNote(0, 0, 60, 0, 255, 255, 2)->ownerStamp, OWNER_PROTECTED);
    EXPECT_EQ(PlayEffectNote(0, 0, 60, 0, 255, 255, 0)->ownerStamp, 7u);
}

TEST_F(EffectsTest, NotesTakeTheInstrumentSampleAndBendFromTheirOwnPeriod)
{
    TestInstrument instrument(SAMPLE_PANNED);
    // A stale pan in the slot shows that the 12 expected below comes from the sample and not from
    // what the slot held before.
    Slot(0)->pan = 5;
    VoiceRecord* v = PlayEffectNote(0, 0, 60, 0, 255, 255, 0);
    ASSERT_EQ(v, Slot(0));
    EXPECT_EQ(v->volume, 33);
    EXPECT_EQ(v->pan, 12);  // the sample's pan: it is marked panned
    EXPECT_EQ(v->instrument, 0);
    EXPECT_EQ(v->sampleEnd, 100u);
    // Linear periods: 30720 - 256 * note.
    EXPECT_EQ(v->period, 30720 - 256 * 60);
    EXPECT_EQ(v->basePeriod, v->period);
    uint32_t step = (v->stepInteger << 16) | v->stepFraction;
    EXPECT_NE(step, 0u);

    // The offset applies to the note's stored period, 15360, giving 14592, three notes higher. The
    // stored period itself stays put, so repeating the same bend gives the same step instead of
    // adding up. The 255s in the second call keep volume 20 and pan 40.
    ASSERT_EQ(BendEffectNote(v, -768, 20, 40), ENGINE_OK);
    uint32_t bent = (v->stepInteger << 16) | v->stepFraction;
    EXPECT_GT(bent, step);  // a shorter period plays faster
    ASSERT_EQ(BendEffectNote(v, -768, 255, 255), ENGINE_OK);
    EXPECT_EQ((v->stepInteger << 16) | v->stepFraction, bent);
    EXPECT_EQ(v->period, 30720 - 256 * 60);
    EXPECT_EQ(v->volume, 20);
    EXPECT_EQ(v->pan, 40);

    EXPECT_EQ(ReleaseEffectNote(v), ENGINE_OK);
    EXPECT_EQ(v->note, KEY_OFF);
    // Out of the map, or a sample without data: nothing starts.
    EXPECT_EQ(PlayEffectNote(0, 0, 120, 0, 255, 255, 0), nullptr);
    EXPECT_EQ(PlayEffectNote(0, 1, 60, 0, 255, 255, 0), nullptr);
    SampleRecord* sample = InstrumentSample(engine.song.instrumentTable[0], 0);
    void* data = sample->data;
    sample->data = nullptr;
    EXPECT_EQ(PlayEffectNote(2, 0, 60, 0, 255, 255, 0), nullptr);
    // Puts the pointer back so that the instrument's destructor releases the block.
    sample->data = data;
    EXPECT_EQ(Slot(1)->active, 0);
}

// A sample played at a rate has no period: a bend changes its volume and pan
// but never its pitch, whatever the slot played before.
TEST_F(EffectsTest, BendingASamplePlayedAtARateKeepsItsStep)
{
    TestInstrument instrument(0);
    TestSample sample(1000, SAMPLE_LOOP);
    const struct {
        const char* what;
        bool noteBefore;
        int16_t offset;
    } cases[] = {
        {"no offset", false, 0},       {"up", false, -300},          {"down", false, 2000},
        {"after a note, no offset", true, 0}, {"after a note, up", true, -300},
    };
    for (const auto& c : cases) {
        // The note leaves its period in the slot. If the sample started next did not discard it,
        // the bend would compute a step from that old period.
        if (c.noteBefore) {
            ASSERT_EQ(PlayEffectNote(1, 0, 60, 0, 255, 255, 0), Slot(0)) << c.what;
        }
        // Half the mixing rate: a step of 0.5.
        VoiceRecord* v = PlayEffectSample(1, &sample.record, engine.mixRate / 2, 40, 20, 0);
        ASSERT_EQ(v, Slot(0)) << c.what;
        EXPECT_EQ(v->stepInteger, 0) << c.what;
        EXPECT_EQ(v->stepFraction, 0x8000) << c.what;
        ASSERT_EQ(BendEffectNote(v, c.offset, 30, 50), ENGINE_OK) << c.what;
        EXPECT_EQ(v->stepInteger, 0) << c.what;
        EXPECT_EQ(v->stepFraction, 0x8000) << c.what;
        EXPECT_EQ(v->volume, 30) << c.what;
        EXPECT_EQ(v->pan, 50) << c.what;
    }
}

TEST_F(EffectsTest, StereoSamplesPlayOnTwoVoices)
{
    TestSample sample(200, SAMPLE_STEREO | SAMPLE_LOOP);
    sample.record.loopStart = 40;
    // Both channels lie in one block of 200 values, left in 0 to 99 and right in 100 to 199. The
    // loop start of 40 counts both channels, so it becomes 20 on the left and 100 + 20 on the
    // right. The surround bit in the pan overrides its low bits, and the handle returned is the
    // right voice.
    VoiceRecord* right = PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 0x80 | 10, 0);
    ASSERT_EQ(right, Slot(1));
    VoiceRecord* left = Slot(0);
    EXPECT_EQ(left->pan, PAN_SURROUND);
    EXPECT_EQ(right->pan, PAN_SURROUND + 64);
    EXPECT_EQ(left->position, 0u);
    EXPECT_EQ(left->loopStart, 20u);
    EXPECT_EQ(left->sampleEnd, 100u);
    EXPECT_EQ(right->position, 100u);
    EXPECT_EQ(right->loopStart, 120u);
    EXPECT_EQ(right->sampleEnd, 200u);
    EXPECT_EQ(right->ownerStamp, OWNER_PROTECTED);
    // A handle stands for one voice, so stopping the right one leaves the left sounding.
    EXPECT_EQ(StopEffect(right), ENGINE_OK);
    EXPECT_EQ(right->active, 0);
    EXPECT_EQ(left->active, 0xFF);

    // An explicit voice number uses that slot and the next; there is none after
    // the last effect slot, so nothing starts.
    EXPECT_EQ(PlayEffectSample(3, &sample.record, RATE_DEFAULT, 255, 255, 0), Slot(3));
    EXPECT_EQ(Slot(2)->sampleEnd, 100u);
    EXPECT_EQ(Slot(3)->sampleEnd, 200u);
    Slot(4)->active = 0;
    EXPECT_EQ(PlayEffectSample(5, &sample.record, RATE_DEFAULT, 255, 255, 0), nullptr);
    // The refusal must come before the left half is started in the last slot.
    EXPECT_EQ(Slot(4)->active, 0);
}

TEST_F(EffectsTest, HandleCallsRefuseNullAndToggleEnabled)
{
    EXPECT_EQ(SetEffectParams(nullptr, 1, 1, 1), ERR_BAD_ARGUMENT);
    EXPECT_EQ(BendEffectNote(nullptr, 0, 1, 1), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReleaseEffectNote(nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(StopEffect(nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SetVoiceEnabled(nullptr, 1), ERR_BAD_ARGUMENT);

    VoiceRecord* v = Slot(1);
    ASSERT_EQ(v->enabled, 0xFF);
    // A value of 2 toggles, 0 disables and 1 enables. The field holds 0xFF or 0, so two toggles
    // bring back 0xFF.
    EXPECT_EQ(SetVoiceEnabled(v, 2), ENGINE_OK);
    EXPECT_EQ(v->enabled, 0);
    EXPECT_EQ(SetVoiceEnabled(v, 2), ENGINE_OK);
    EXPECT_EQ(v->enabled, 0xFF);
    EXPECT_EQ(SetVoiceEnabled(v, 0), ENGINE_OK);
    EXPECT_EQ(v->enabled, 0);
    EXPECT_EQ(SetVoiceEnabled(v, 0x101), ENGINE_OK);  // the low byte counts
    EXPECT_EQ(v->enabled, 0xFF);
}
