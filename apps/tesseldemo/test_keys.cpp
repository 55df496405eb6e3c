/*
 * Runs the test commands of keys 1 to 9 and refills the streamed sample. RunDemo's loop calls
 * MessageHook with every message; it handles a digit key first and then serves a waiting refill.
 * The stream callback only notes the request, so the file is read in the message loop and not in
 * the callback.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "demo.h"

namespace tessel::demo {

namespace {

// The one request the timer thread leaves for the message loop: the buffer
// and length are written first, the flag last (release), so the loop that sees
// the flag (acquire) sees both.
void* refillBuffer = nullptr;
uint32_t refillLength = 0;
std::atomic<uint8_t> refillPending{0};

std::FILE* streamFile = nullptr;
SampleRecord* streamedSample = nullptr;
VoiceRecord* voiceA = nullptr;
VoiceRecord* voiceB = nullptr;
VoiceRecord* voiceC = nullptr;

VoiceRecord* Play(uint32_t pan, uint32_t protect)
{
    return PlayEffectSample(0, currentEffectSample, RATE_DEFAULT, VALUE_DEFAULT, pan, protect);
}

void SaveEffectAsFile()
{
    std::FILE* file = std::fopen("test.as", "wb");
    if (!file)
        return;
    // This first call, without a stream, gives the size for the buffer that the second call fills.
    // A size of 0 leaves test.as empty.
    uint32_t size = SaveSampleFile(currentEffectSample, nullptr, IO_FILE, 0);
    if (size > 0) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
        if (block) {
            uint32_t written = SaveSampleFile(currentEffectSample, block, IO_MEMORY, size);
            // Capped at size, so fwrite cannot read past the block.
            std::fwrite(block, 1, written <= size ? written : size, file);
            std::free(block);
        }
    }
    std::fclose(file);
}

void SaveSongAsFile()
{
    std::FILE* file = std::fopen("test.am", "wb");
    if (!file)
        return;
    SaveModule(file, IO_FILE, 0);
    std::fclose(file);
}

void StartStreamedSample()
{
    // Opened before the old stream file is closed, so a missing file leaves the current stream as
    // it is.
    std::FILE* file = std::fopen(STREAM_TEST_FILE, "rb");
    if (!file)
        return;
    // The file stays open for the refills of the rest of the run.
    if (streamFile)
        std::fclose(streamFile);
    streamFile = file;
    SetStreamCallback(StreamRefillCallback);
    streamedSample = LoadSampleFile(streamFile, IO_FILE | SAMPLE_STREAM_BUFFER, 0);
    PlayEffectSample(0, streamedSample, RATE_DEFAULT, VALUE_DEFAULT, 32, 0);
}

void RunTestCommand(char key)
{
    switch (key) {
    case '1': voiceA = Play(0, 1); break;
    case '2': voiceB = Play(32, 0); break;
    case '3': voiceC = Play(64, 0); break;
    case '4':
        for (VoiceRecord* voice : {voiceA, voiceB, voiceC})
            if (voice)
                StopEffect(voice);
        break;
    case '5': SaveEffectAsFile(); break;
    case '6': SaveSongAsFile(); break;
    case '7': StartStreamedSample(); break;
    case '8': PlayCdTrack(7); break;
    case '9': voiceC = Play(PAN_SURROUND | 32, 0); break;
    default: break;
    }
}

void ServeRefill()
{
    if (refillPending.load(std::memory_order_acquire) == 0)
        return;
    if (streamFile && refillBuffer && refillLength > 0)
        std::fread(refillBuffer, 1, refillLength, streamFile);
    // Cleared even when nothing could be read, so the same request is not tried again with every
    // message.
    refillPending.store(0, std::memory_order_relaxed);
}

}  // namespace

// Hands the buffer back at once; its new data arrives later, when the loop reaches ServeRefill.
void* StreamRefillCallback(VoiceRecord*, void* buffer, uint32_t bytes)
{
    refillBuffer = buffer;
    refillLength = bytes;
    refillPending.store(1, std::memory_order_release);
    return buffer;
}

void MessageHook(const platform::Message& message)
{
    // The range is checked before the cast: 0x131 cut down to a char would pass for '1' (0x31).
    if (message.message == platform::WM_CHAR && message.wParam >= '1' && message.wParam <= '9')
        RunTestCommand(static_cast<char>(message.wParam));
    ServeRefill();
}

}  // namespace tessel::demo
