#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/decklink/CardRuntimeProvider.h"
#include "app/decklink/DeckLinkOutput.h"
#include "platform/decklink/SimulatedCardRuntime.h"

namespace qv::test {

// Takes ownership of a card-layer text; null reads as "<null>".
inline std::string takeText(char* text) {
    if (!text) return "<null>";
    std::string copy = text;
    std::free(text);
    return copy;
}

inline std::string lastError() { return takeText(dl_output_last_error()); }

// A small 25p mode: 1920 pixels wide (the pattern's columns) but few rows, so tests stay quick.
inline card::SimulatedMode smallMode(const char (&code)[5], int64_t height = 4) {
    return {card::fourCC(code), "test", 1920, height, 1000, 25000};
}

// A device with small 1080p25, 1080p29.97 and 2160p25 modes and the given minimum preroll (none:
// absent).
inline card::SimulatedDeviceSpec smallDevice(std::optional<int64_t> minimumPreroll = 3) {
    card::SimulatedDeviceSpec spec;
    spec.output.modes = {smallMode("Hp25"), smallMode("Hp29"), smallMode("4k25")};
    if (minimumPreroll) spec.intAttributes[card::kAttrMinimumPrerollFrames] = *minimumPreroll;
    return spec;
}

// Installs a simulated runtime for the test's life and restores the absent one after.
class SimulatedCardTest : public ::testing::Test {
protected:
    void install(std::vector<card::SimulatedDeviceSpec> devices,
                 card::CardPacing pacing = card::CardPacing::stepped) {
        runtime_ = std::make_shared<card::SimulatedCardRuntime>(std::move(devices), pacing);
        installCardRuntime(runtime_);
    }
    void TearDown() override { installCardRuntime(nullptr); }

    card::SimulatedCardOutput& card(size_t index = 0) { return runtime_->output(index); }

    std::shared_ptr<card::SimulatedCardRuntime> runtime_;
};

// Reads the first row of a scheduled frame's bytes.
inline std::vector<uint8_t> firstRow(card::VideoFrame& frame) {
    auto buffer = frame.videoBuffer();
    void* bytes = nullptr;
    buffer->startAccess(card::BufferAccess::read);
    buffer->bytes(&bytes);
    auto* row = static_cast<uint8_t*>(bytes);
    std::vector<uint8_t> copy(row, row + frame.rowBytes());
    buffer->endAccess(card::BufferAccess::read);
    return copy;
}

}  // namespace qv::test
