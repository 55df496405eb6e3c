// The readers LoadSampleFile hands a recognised sample file to. Each gets the
// zeroed record (load flags already set) and the stream at the file's first byte,
// fills the header fields, calls ReadSampleData and returns the record, or null
// when the file cannot be read (LoadSampleFile then frees the record).
#pragma once

#include "tessel/engine.h"

namespace tessel {

SampleRecord* ReadAsSample(SampleRecord* record, void* stream);
SampleRecord* ReadWavSample(SampleRecord* record, void* stream);
SampleRecord* ReadSndSample(SampleRecord* record, void* stream);
SampleRecord* ReadS3iSample(SampleRecord* record, void* stream);

}  // namespace tessel
