#include "dxf_text.h"

#include <cstring>

namespace tessel::mesh {
namespace {

// Beyond the loaded text everything reads as a zero byte, which is a control character
// and no digit.
char At(const DxfText* text, uint32_t index)
{
    return index < text->length ? text->data[index] : '\0';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int DigitOf(char c)
{
    return IsDigit(c) ? c - '0' : 0;
}

// Place value of the first integer digit by the count of integer digits; the program
// never read more than three places.
const int firstPlace[6] = {0, 1, 10, 100, 100, 100};

// How many characters before the point are looked at, '-' signs not counted.
constexpr int LOOKAHEAD = 6;

}  // namespace

bool FindWord(DxfText* text, const char* word)
{
    uint32_t wordLength = static_cast<uint32_t>(std::strlen(word));
    if (wordLength > text->length)
        return false;
    for (uint32_t start = text->position; start <= text->length - wordLength; ++start) {
        if (std::memcmp(text->data + start, word, wordLength) != 0)
            continue;
        if (IsDigit(At(text, start + wordLength)))
            continue;
        text->position = start + wordLength;
        return true;
    }
    return false;
}

DxfNumber ReadNumber(DxfText* text)
{
    uint32_t p = text->position;
    while (p < text->length && static_cast<unsigned char>(text->data[p]) < 0x22)
        ++p;

    // A point among the next six characters gives the count of integer digits; without
    // one only the first digit is read.
    int count = 1;
    bool hasPoint = false;
    uint32_t point = 0;
    int passed = 0;
    for (uint32_t q = p; passed < LOOKAHEAD && q < text->length; ++q) {
        char c = text->data[q];
        if (c == '-')
            continue;
        if (c == '.') {
            count = passed;
            hasPoint = true;
            point = q;
            break;
        }
        ++passed;
    }

    bool negative = At(text, p) == '-';
    if (negative)
        ++p;
    int place = firstPlace[count];
    int integer = 0;
    for (int k = 0; k < count; ++k, ++p) {
        integer += DigitOf(At(text, p)) * place;
        place /= 10;
    }

    int tenth = 0;
    if (hasPoint) {
        tenth = DigitOf(At(text, point + 1));
        if (tenth == 9 && At(text, point + 2) == '9') {
            tenth = 0;
            integer += 1;
        }
        p = point + 1;
    }
    while (p < text->length && static_cast<unsigned char>(text->data[p]) > ' ')
        ++p;
    text->position = p < text->length ? p : text->length;

    if (negative) {
        if (integer == 0)
            tenth = -tenth;
        integer = -integer;
    }
    return {static_cast<int16_t>(integer), static_cast<int16_t>(tenth)};
}

}  // namespace tessel::mesh
