// Runs one effect on music channel 0 at a chosen tick of its row.
#pragma once

#include "song_fixture.h"

namespace tessel::test {

class EffectFixture : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        RowSong(1, {0}, 0);
        engine.player.speed = 6;
    }
    VoiceRecord& Voice() { return Channel(0); }
    // Sets the effect, puts the row at `rowTick` and runs the effect pass.
    void Run(unsigned command, unsigned param, unsigned rowTick)
    {
        Voice().effectCommand = static_cast<uint8_t>(command);
        Voice().effectParam = static_cast<uint8_t>(param);
        RunAt(rowTick);
    }
    // Runs the pass with whatever effect the voice holds.
    void RunAt(unsigned rowTick)
    {
        engine.player.tickCountdown = static_cast<uint8_t>(engine.player.speed - rowTick);
        RunEffects();
    }
    bool Cleared() { return Voice().effectCommand == 0 && Voice().effectParam == 0; }
};

}  // namespace tessel::test
