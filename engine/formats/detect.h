// Recognising a module or a sample file from its first bytes.
#pragma once

#include <cstdint>

#include "formats/loader.h"

namespace tessel {

constexpr uint32_t MODULE_HEAD_SIZE = 48;
constexpr uint32_t SAMPLE_HEAD_SIZE = 80;

struct ModuleFormat {
    const char* name;
    ModuleLoader load;
    uint8_t source;  // SourceFormat
};

// The row of the detection table that claims these bytes; the last row (MOD)
// takes everything the others leave. Bytes beyond `length` count as zero.
const ModuleFormat* DetectModuleFormat(const uint8_t* head, uint32_t length);

using SampleReader = SampleRecord* (*)(SampleRecord* record, void* stream);

// The reader for an 80-byte sample file head, or null when none claims it.
SampleReader DetectSampleFile(const uint8_t* head);

}  // namespace tessel
