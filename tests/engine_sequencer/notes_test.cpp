// Note starts from rows: the sample fields, default volume and pan, tone-portamento
// notes, instrument bytes alone, and the notes that start nothing.
#include "song_fixture.h"

namespace tessel::test {
namespace {

// Two one-row orders let a test set up a sounding voice with the first row and watch what the
// second row does to it.
class RowNotes : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        RowSong(1, {0, 1}, 1);
    }
    // Plays `first` as row 0 of order 0, then `second` as row 0 of order 1.
    void PlayRows(Cell first, Cell second)
    {
        // At speed 1 each tick is a whole row, so two ticks play both orders and no later tick of
        // a row can slide anything.
        engine.song.initialSpeed = 1;
        SetPattern(0, Pattern(1).Add(0, first).Bytes());
        SetPattern(1, Pattern(1).Add(0, second).Bytes());
        Tick(2);
    }
};

TEST_F(RowNotes, NoteStartsTheMappedSample)
{
    InstrumentRecord* instrument = AddInstrument(2, 2);
    // Row bytes count from one: instrument 3 is slot 2 and note byte 62 is note 61, the map entry
    // that leads to the second sample.
    instrument->sampleMap[61] = 1;
    SampleRecord* sample = InstrumentSample(instrument, 1);
    sample->flags = SAMPLE_LOOP | SAMPLE_PANNED;
    sample->defaultPan = 12;
    sample->loopStart = 300;
    sample->c5Speed = 16726;
    VoiceRecord& voice = Channel(0);
    // Both waveform positions start off zero with opposite masks, so the note start must reset the
    // vibrato and leave the tremolo at 20.
    voice.vibratoPosition = 10;
    voice.vibratoResetMask = 0;
    voice.tremoloPosition = 20;
    voice.tremoloResetMask = 0xFF;
    voice.position = 77;

    engine.song.initialSpeed = 1;
    SetPattern(0, Pattern(1).Add(0, {.instrument = 3, .note = 62}).Bytes());
    Tick();
    EXPECT_EQ(voice.active, 0xFF);
    EXPECT_EQ(voice.restarted, 1);
    EXPECT_EQ(voice.sampleIndex, 1);
    const void* data = sample->data;  // a packed field: read by value
    EXPECT_EQ(voice.data, data);
    EXPECT_EQ(voice.sampleStart, 0u);
    EXPECT_EQ(voice.position, 0u);
    EXPECT_EQ(voice.loopStart, 300u);
    EXPECT_EQ(voice.sampleEnd, 1000u);
    EXPECT_EQ(voice.c4Speed, 16726u);
    EXPECT_EQ(voice.sampleFlags, SAMPLE_LOOP | SAMPLE_PANNED);
    EXPECT_EQ(voice.pan, 12);
    // The first sample of an instrument gives 40 in the other tests, so 41 also confirms that the
    // mapped sample was used.
    EXPECT_EQ(voice.volume, 41);  // the sample's default volume
    EXPECT_EQ(voice.vibratoPosition, 0);
    EXPECT_EQ(voice.tremoloPosition, 20);
    EXPECT_EQ(voice.volumeEnvelope, 16384);
    EXPECT_EQ(voice.fadeVolume, 16384);
}

TEST_F(RowNotes, NotesWithoutASampleStartNothing)
{
    // Each case follows a sounding note. Bad slots, map entries and note bytes leave the old sound
    // running, as does a key-off. A mapped sample without data is different: it makes the voice
    // inactive.
    struct Case {
        const char* what;
        int instrument, note;
        uint8_t activeAfter;  // 0xFF: the old sound goes on
    };
    for (Case c : {Case{"empty slot", 9, 61, 0xFF}, Case{"map entry past the count", 1, 31, 0xFF},
                   Case{"note byte 121", 1, 121, 0xFF}, Case{"sample without data", 2, 61, 0},
                   Case{"key off", 1, 128, 0xFF}}) {
        Restart();
        // Slot 0 holds a single sample, so a map entry of 1 points just past its count.
        AddInstrument(0, 1)->sampleMap[30] = 1;
        AddInstrument(1, 1, 0);
        PlayRows({.instrument = 1, .note = 61}, {.instrument = c.instrument, .note = c.note});
        VoiceRecord& voice = Channel(0);
        EXPECT_EQ(voice.active, c.activeAfter) << c.what;
        const void* first = InstrumentSample(engine.song.instrumentTable[0], 0)->data;
        // The old data pointer survives in every case, including the one that silences the voice.
        EXPECT_EQ(voice.data, first) << c.what;
    }
}

TEST_F(RowNotes, KeyOffReleasesTheNote)
{
    AddInstrument(0, 1);
    PlayRows({.instrument = 1, .note = 61}, {.instrument = 0, .note = 128});
    EXPECT_EQ(Channel(0).note, KEY_OFF);
    // The row marks the note as released but leaves the voice active; silencing it is left to the
    // envelope pass.
    EXPECT_EQ(Channel(0).active, 0xFF);
}

TEST_F(RowNotes, TonePortamentoNoteKeepsTheRunningSample)
{
    for (uint8_t effect : {TonePortamento, TonePortamentoVolumeSlide}) {
        Restart();
        AddInstrument(0, 1);
        engine.song.initialSpeed = 1;
        SetPattern(0, Pattern(1).Add(0, {.instrument = 1, .note = 61, .volume = 5}).Bytes());
        SetPattern(1, Pattern(1)
                          .Add(0, {.effect = effect, .param = 0x01, .instrument = 1, .note = 73})
                          .Bytes());
        Tick();
        VoiceRecord& voice = Channel(0);
        // A new start would put the position back to the sample start and set the restart mark.
        // Changing both between the rows makes either one show.
        voice.position = 500;
        voice.restarted = 0;
        Tick();
        EXPECT_EQ(voice.position, 500u) << int(effect);
        EXPECT_EQ(voice.restarted, 0) << int(effect);
        // The voice takes the new note number, 73 - 1, although the sample goes on playing.
        EXPECT_EQ(voice.note, 72) << int(effect);
        EXPECT_EQ(voice.volume, 40) << int(effect);  // the instrument byte still resets it
    }
}

TEST_F(RowNotes, InstrumentByteAloneResetsEnvelopesAndVolume)
{
    AddInstrument(0, 1);
    engine.song.initialSpeed = 1;
    // The cell's own volume of 5 overrides the default of 40, so the later return to 40 must come
    // from the instrument byte of the second row.
    SetPattern(0, Pattern(1).Add(0, {.instrument = 1, .note = 61, .volume = 5}).Bytes());
    SetPattern(1, Pattern(1).Add(0, {.instrument = 1, .note = 0}).Bytes());
    Tick();
    VoiceRecord& voice = Channel(0);
    EXPECT_EQ(voice.volume, 5);
    // Odd levels stand in for a note that is partly faded, so the reset to 16384 can be seen.
    voice.volumeEnvelope = 100;
    voice.fadeVolume = 200;
    voice.position = 321;
    Tick();
    EXPECT_EQ(voice.volume, 40);
    EXPECT_EQ(voice.volumeEnvelope, 16384);
    EXPECT_EQ(voice.fadeVolume, 16384);
    EXPECT_EQ(voice.position, 321u);  // no new start
}

TEST_F(RowNotes, EachRowClearsTheLastRowsEffects)
{
    engine.song.initialSpeed = 1;
    SetPattern(0, Pattern(2).Add(0, {.effect = VolumeSlide, .param = 0x01}).Bytes());
    Tick();
    VoiceRecord& voice = Channel(0);
    EXPECT_EQ(voice.effectCommand, VolumeSlide);
    // The period is moved away from its base, as vibrato would leave it. The empty second row must
    // bring it back to 5000 as well as drop the old effect.
    voice.basePeriod = 5000;
    voice.period = 5100;
    Tick();
    EXPECT_EQ(voice.effectCommand, 0);
    EXPECT_EQ(voice.effectParam, 0);
    EXPECT_EQ(voice.period, 5000);
}

}  // namespace
}  // namespace tessel::test
