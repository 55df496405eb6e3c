// A release waits out the render under way, and only that.
#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "core/render_gate.h"
#include "engine_fixture.h"

using namespace tessel;

namespace {

bool SlotsOneAndTwo(const VoiceRecord&, unsigned slot, const void*) { return slot == 1 || slot == 2; }

TEST_F(EngineTest, StopVoicesAndWaitStopsThePickedVoicesAndOutwaitsARender)
{
    for (VoiceRecord& voice : engine.voices)
        voice.active = 0xFF;
    // Without a render under way it returns at once.
    StopVoicesAndWait(SlotsOneAndTwo, nullptr);
    EXPECT_EQ(engine.voices[0].active, 0xFF);
    EXPECT_EQ(engine.voices[1].active, 0);
    EXPECT_EQ(engine.voices[2].active, 0);
    EXPECT_EQ(engine.voices[3].active, 0xFF);

    // A render that began before the voices were stopped starts one again.
    std::atomic<bool> entered{false}, done{false};
    std::thread render([&] {
        EnterRender();
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::atomic_ref<uint8_t>(engine.voices[1].active).store(0xFF);
        LeaveRender();
    });
    while (!entered)
        std::this_thread::yield();
    std::atomic_ref<uint8_t>(engine.voices[1].active).store(0xFF);
    std::thread release([&] {
        StopVoicesAndWait(SlotsOneAndTwo, nullptr);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    render.join();
    release.join();
    EXPECT_EQ(engine.voices[1].active, 0);
}

// Two echo changes in quick succession: the second goes to the slot the first
// left, which a render begun before the first may still be reading.
TEST_F(EngineTest, AnEchoConfigurationIsNotRewrittenUnderTheRenderReadingIt)
{
    EchoParams params = {0, 0, 50, 4000, {{100, 40}}};
    ASSERT_EQ(SetEcho(&params), ENGINE_OK);
    std::atomic<bool> entered{false}, changed{false};
    EchoConfig seen{};
    std::thread render([&] {
        EnterRender();
        const EchoConfig* config = std::atomic_ref<EchoConfig*>(engine.echo.config).load();
        seen = *config;
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        changed = std::memcmp(config, &seen, sizeof seen) != 0;
        LeaveRender();
    });
    while (!entered)
        std::this_thread::yield();
    EchoParams other = {0, 0, 90, 9000, {{300, 80}, {20, 10}}};
    EchoParams last = {0, 0, 20, 2000, {{50, 60}}};
    ASSERT_EQ(SetEcho(&other), ENGINE_OK);
    ASSERT_EQ(SetEcho(&last), ENGINE_OK);
    render.join();
    EXPECT_FALSE(changed.load());
    // The last change is the one in force.
    EXPECT_EQ(std::atomic_ref<EchoConfig*>(engine.echo.config).load()->feedback, 20 * 64 / 100);
    SetEcho(nullptr);
}

}  // namespace
