/*
 * Maps a slide command to one of seven memory slots, then either stores its argument there or
 * fills a zero argument from it. The caller owns the slots; row reading passes those of the
 * voice's tracker state for both the cell's effect and its second command, so the two share what
 * they remember.
 */
#include "sequencer/slide_memory.h"

#include "tessel/engine.h"

namespace tessel {
namespace {

enum SlideMemory : unsigned {
    MEMORY_PORTA_UP,
    MEMORY_PORTA_DOWN,
    MEMORY_VOLUME_SLIDE,
    MEMORY_FINE_PORTA_UP,
    MEMORY_FINE_PORTA_DOWN,
    MEMORY_FINE_VOLUME_UP,
    MEMORY_FINE_VOLUME_DOWN,
    MEMORY_NONE
};
// The enumerators index the memory array, so a new kind must go before MEMORY_NONE and raise
// SLIDE_MEMORY_COUNT.
static_assert(MEMORY_NONE == SLIDE_MEMORY_COUNT);
static_assert(sizeof TrackerVoice::slideMemory == SLIDE_MEMORY_COUNT);

unsigned SlideMemoryOf(unsigned effect, unsigned param)
{
    switch (effect) {
    case PortamentoUp: return MEMORY_PORTA_UP;
    case PortamentoDown: return MEMORY_PORTA_DOWN;
    case TonePortamentoVolumeSlide:
    case VibratoVolumeSlide:
    case VolumeSlide: return MEMORY_VOLUME_SLIDE;
    case Extended:
        switch (param >> 4) {
        case FinePortamentoUp: return MEMORY_FINE_PORTA_UP;
        case FinePortamentoDown: return MEMORY_FINE_PORTA_DOWN;
        case FineVolumeUp: return MEMORY_FINE_VOLUME_UP;
        case FineVolumeDown: return MEMORY_FINE_VOLUME_DOWN;
        default: return MEMORY_NONE;
        }
    default: return MEMORY_NONE;
    }
}

}  // namespace

void RecallSlideParam(uint8_t* memory, unsigned effect, uint8_t* param)
{
    unsigned slot = SlideMemoryOf(effect, *param);
    if (slot == MEMORY_NONE) return;
    // Extended commands keep their argument in the low nibble.
    unsigned mask = effect == Extended ? 0x0F : 0xFF;
    unsigned value = *param & mask;
    // With nothing remembered yet the zero stays. An Extended argument of 0 with 3 remembered
    // becomes 3, its high nibble unchanged.
    if (value == 0) value = memory[slot];
    memory[slot] = static_cast<uint8_t>(value);
    *param = static_cast<uint8_t>((*param & ~mask) | value);
}

}  // namespace tessel
