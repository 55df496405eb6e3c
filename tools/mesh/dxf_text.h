// Reading of the text of a DXF file as exported by the modelling program: a keyword
// search and the program's own reading of numbers as (integer part, tenth) pairs.
#pragma once

#include <cstdint>

namespace tessel::mesh {

struct DxfText {
    const char* data;
    uint32_t length;
    uint32_t position;
};

// Finds the next occurrence of the word at or after the position that is not followed
// by a decimal digit; the position moves just past it. False, position unchanged, when
// there is none.
bool FindWord(DxfText* text, const char* word);

// A value as (integer part, tenth). The integer part carries the sign; for a value
// between -1 and 0 the integer part is 0 and the tenth carries the sign instead.
struct DxfNumber {
    int16_t integer;
    int16_t tenth;
};

// Reads the number that follows a group code and moves the position past it.
DxfNumber ReadNumber(DxfText* text);

}  // namespace tessel::mesh
