// Small four-channel MOD files built in code, for the command-line tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModCell {
    int pattern, row, channel;
    uint8_t effect, parameter;
};

// Every pattern starts a looping square wave on channel 0 at row 0; `cells`
// add effects. `orders` is the order list.
std::vector<uint8_t> BuildMod(const std::string& title, const std::vector<uint8_t>& orders, int patterns,
                              const std::vector<ModCell>& cells);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
