/*
 * Turns an engine result code into a fixed English phrase: a string literal that lasts for the
 * whole run and is not the caller's to free.
 */
#include "tessel/engine.h"

namespace tessel {

const char* ResultText(int code)
{
    switch (code) {
    case ERR_REFUSED: return "refused: a song is already loaded";
    case ERR_MUSIC_PLAYING: return "the music is playing";
    case ERR_NO_SONG: return "no song is loaded";
    case ERR_BUSY: return "the mixer is busy or has no voices";
    case ERR_TOO_MANY_VOICES: return "more than 64 voices";
    case ERR_NO_MEMORY: return "out of memory";
    case ERR_NO_PATTERN_MEMORY: return "out of memory for the patterns";
    case ERR_NO_SAMPLE_MEMORY: return "out of memory for the sample data";
    case ERR_DEVICE: return "the sound device could not be opened";
    case ERR_NO_DRIVER: return "no output driver";
    case ERR_NO_FORMAT: return "not a module in a format this player reads";
    case ERR_BAD_ARGUMENT: return "bad argument";
    // A code without a case lands here, ENGINE_OK included, so callers get a non-null text but
    // must test for success themselves.
    default: return "unexpected engine error";
    }
}

}  // namespace tessel
