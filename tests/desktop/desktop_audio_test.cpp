// The desktop audio device: the sound card's callback mixes (SDL's dummy
// driver stands in for a card), and without a card a silent sink paced by
// the real clock ends sounds at the same times.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/desktop/desktop_backend.h"

namespace velm::platform {
namespace {

TEST(DesktopAudio, ASoundEndsOnTimeWithACardAndWithout) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  for (const char* driver : {"dummy", "no-such-driver"}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    ResetAudio();
    std::string error;
    std::unique_ptr<Backend> backend = CreateDesktopBackend(DesktopOptions{}, error);
    ASSERT_TRUE(backend) << error;
    SetBackend(backend.get());
    ASSERT_TRUE(OpenAudioDevice()) << driver << ": a missing card is a silent device, not none";
    // 100 ms at 44100 Hz.
    PcmFormat format;
    format.channels = 1;
    const VoiceHandle v = CreateVoice(format, std::vector<uint8_t>(4410 * 2, 0), "ch1");
    ASSERT_NE(v, 0u);
    const AudioEvent end = CreateAudioEvent();
    SetVoiceEndEvent(v, end);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PlayVoice(v, false), PlayResult::Ok);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ended = TestAudioEvent(end);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ended) << driver;
    // A card's callback mixes a block or two ahead of what is heard; the
    // silent sink mixes exactly on the clock.
    EXPECT_GE(ms, std::string(driver) == "dummy" ? 40 : 99) << driver;
    ResetAudio();
    backend->Shutdown();
    SetBackend(nullptr);
  }
}

}  // namespace
}  // namespace velm::platform
