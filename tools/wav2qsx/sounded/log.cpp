/*
 * Formats log lines and hands them to a single sink shared by the whole process.
 */
#include "sounded/log.h"
#include "sounded/sounded.h"

#include <cstdarg>
#include <cstdio>

namespace tessel {
namespace {

CSoundLogSink logSink = nullptr;

}  // namespace

CSoundLogSink CSoundSetLogSink(CSoundLogSink sink)
{
    CSoundLogSink previous = logSink;
    logSink = sink;
    return previous;
}

void SoundedLog(const char* format, ...)
{
    if (!logSink)
        return;
    // Longer text is cut to 1023 characters; the sink must copy what it keeps.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logSink(line);
}

}  // namespace tessel
