// The XM slides whose parameter 0 repeats the last one given on the channel: 1,
// 2, A (shared with 5 and 6), E1, E2, EA and EB, each kind its own memory. The
// classic profile fills the remembered value in at load time, along the file; the
// tracker profile keeps the memories as the song plays.
#pragma once

#include <cstdint>

namespace tessel {

constexpr unsigned SLIDE_MEMORY_COUNT = 7;

// A zero argument of a remembering slide becomes the kind's last one, and a
// nonzero one is remembered. Other effects pass unchanged.
void RecallSlideParam(uint8_t* memory, unsigned effect, uint8_t* param);

}  // namespace tessel
