// The held-note copy of a sample with a sustain loop. The mixer plays one loop
// per voice from data laid out with that loop's tail, so the sustain loop gets
// data of its own beside the sample's.
#include <cstring>

#include "formats/extras.h"
#include "formats/loader.h"

namespace tessel {

uint32_t SustainCopyOffset(const SampleRecord* sample)
{
    return sample->length + TailValues(sample);
}

SampleRecord SustainView(const SampleRecord* sample, const SampleExtras* extras)
{
    SampleRecord view = *sample;
    view.length = extras->sustainEnd;
    view.loopStart = extras->sustainStart;
    view.loopEnd = extras->sustainEnd;
    view.flags = static_cast<uint8_t>((sample->flags & ~(SAMPLE_LOOP | SAMPLE_PINGPONG)) |
                                      SAMPLE_LOOP |
                                      ((extras->sustainFlags & SUSTAIN_PINGPONG) ? SAMPLE_PINGPONG : 0));
    return view;
}

int AddSustainCopy(SampleRecord* sample, SampleExtras* extras)
{
    if (!(extras->sustainFlags & SUSTAIN_LOOP)) return ENGINE_OK;
    // The copy is cut from the values the sample keeps; a loop beyond them, or
    // of no values, is no sustain loop.
    if (!sample->data || extras->sustainEnd > sample->length ||
        extras->sustainEnd <= extras->sustainStart) {
        extras->sustainFlags = 0;
        return ENGINE_OK;
    }
    const unsigned width = (sample->flags & SAMPLE_16BIT) ? 2 : 1;
    const SampleRecord view = SustainView(sample, extras);
    const uint64_t offset = SustainCopyOffset(sample);
    const uint64_t values = offset + view.length + TailValues(&view);
    if (values * width > 0xFFFFFFFFu) {
        extras->sustainFlags = 0;
        return ENGINE_OK;
    }
    auto* data = static_cast<uint8_t*>(
        engine.hooks.resize(sample->data, static_cast<uint32_t>(values * width)));
    if (!data) return ERR_NO_SAMPLE_MEMORY;
    sample->data = data;
    uint8_t* copy = data + offset * width;
    std::memcpy(copy, data, size_t{view.length} * width);
    FillTail(copy, &view, TailValues(&view), width);
    return ENGINE_OK;
}

}  // namespace tessel
