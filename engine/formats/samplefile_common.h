// Helpers the sample-file readers and the AM reader share.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Bytes between the stream's position and its end; 0xFFFFFFFF when the stream
// cannot tell. Declared sizes are checked against it before anything is allocated.
uint32_t StreamBytesLeft(void* stream);

// True when `length` values and the largest tail the sample reader may add fit
// one data block.
bool SampleDataFits(uint32_t length, bool wide);

// Encodings that are decoded to signed 16-bit values before the sample reader
// sees them.
enum SourceEncoding : uint8_t {
    SOURCE_MULAW,      // 8-bit mu-law
    SOURCE_BE16,       // big-endian 16-bit
    SOURCE_PCM24,      // little-endian 24-bit
    SOURCE_PCM32,      // little-endian 32-bit
};

// Reads `values` values of the encoding from the stream (65,536 for a stream
// buffer), decodes them and passes them to ReadSampleData as 16-bit data. The
// record's flags other than SAMPLE_16BIT and SAMPLE_STEREO are cleared first.
// ENGINE_OK, ERR_NO_SAMPLE_MEMORY or ERR_NO_FORMAT.
int ReadDecodedSample(SampleRecord* record, void* stream, uint32_t values,
                      SourceEncoding encoding);

// Values a reader passes on: its record once the data is in, else null. A
// sample that came out empty is no sample.
SampleRecord* SampleResult(SampleRecord* record, int result);

}  // namespace tessel
