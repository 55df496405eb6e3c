// Stands in for the sample-file readers until they are merged: each refuses the
// file, so LoadSampleFile answers null for every kind it recognises.
#include "formats/samplefile.h"

namespace tessel {

SampleRecord* ReadAsSample(SampleRecord*, void*) { return nullptr; }
SampleRecord* ReadWavSample(SampleRecord*, void*) { return nullptr; }
SampleRecord* ReadSndSample(SampleRecord*, void*) { return nullptr; }
SampleRecord* ReadS3iSample(SampleRecord*, void*) { return nullptr; }

}  // namespace tessel
