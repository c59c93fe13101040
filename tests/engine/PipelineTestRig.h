/*
 * Opens an output pipeline on a fixture movie and drives it without real waiting: the rig owns a
 * virtual clock and a manual scheduler, and composing advances that clock in small steps until a
 * frame comes out. The pipeline asks the rig's provider functions for amplitudes, timecode text
 * and tiles, and these note amplitude and timecode requests in a record behind a mutex. Tests then
 * read the record through the accessors. If the movie is missing or does not open, the constructor
 * reports a failure and leaves the pipeline null, so a test has to check it before composing.
 */
#pragma once

// An output pipeline on a fixture movie, on virtual time, with providers that record what they
// were asked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/VideoOutputPipeline.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"

namespace qv::test {

// Pixels whose four bytes differ (both buffers of one size; -1 otherwise).
inline int differingPixels(const PixelBuffer& a, const PixelBuffer& b) {
    // Differing sizes or an empty handle give -1, which a caller must not mistake for a count.
    if (!a || !b || a.width() != b.width() || a.height() != b.height()) return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts once however many of its bytes differ. Only width times 4 bytes of
            // each row are compared, so row padding has no influence.
            if (std::memcmp(a.row(y) + x * 4, b.row(y) + x * 4, 4) != 0) ++count;
        }
    }
    return count;
}

class PipelineRig {
public:
    // 5 ms of virtual time; the default 60 steps of composeWhenReady() cover 300 ms.
    static constexpr int64_t kTickNs = 5'000'000;

    struct Options {
        bool secondProvider = false;
        bool timecodeProvider = true;
        // Absent: no tile source; else the value its generation function answers.
        std::optional<std::optional<int64_t>> tileGeneration;
        std::shared_ptr<GlCompositor> compositor;
        // This and the two sizes below reach the pipeline as given, so an absent value leaves the
        // choice to it.
        std::optional<bool> composesOwnPreview;
        std::optional<int> outputWidth;
        std::optional<int> outputHeight;
        GlCompositorParams params = plainParams();
    };

    // The arguments of one amplitude request, kept so that a test can check which window the
    // pipeline asked for.
    struct Call {
        double seconds = 0;
        int count = 0;
        double span = 0;
    };

    explicit PipelineRig(const std::string& fixture) : PipelineRig(fixture, Options()) {}
    PipelineRig(const std::string& fixture, Options options) {
        const std::string path = fixturePath(fixture);
        if (!std::filesystem::exists(path)) {
            // ADD_FAILURE marks the test as failed but does not stop it, hence the explicit return
            // with the pipeline still null.
            ADD_FAILURE() << path << " (made by the ctest fixture movies)";
            return;
        }
        VideoOutputPipeline::Setup setup;
        setup.outputWidth = options.outputWidth;
        setup.outputHeight = options.outputHeight;
        setup.compositor = options.compositor;
        setup.params = options.params;
        // A plain pointer to a member: the rig has to stay in place for as long as the pipeline
        // can use it.
        setup.scheduler = &scheduler;
        setup.previewComposesOwnWithCard = options.composesOwnPreview;
        // The providers hold the record itself and not the rig, so they stay valid on whichever
        // thread and however late they are called.
        std::shared_ptr<Record> record = record_;
        setup.sources.amplitude = [record](double seconds, int count, double span) {
            std::lock_guard lock(record->mutex);
            ++record->amplitudeCalls;
            record->lastAmplitude = Call{seconds, count, span};
            // A slow swell, so bands show something for a person to look at.
            WaveformWindow window = WaveformWindow::uniform(0.0f, count);
            for (int i = 0; i < count; ++i) {
                // Value i belongs to the moment seconds + i * span / count; with 4 values over 2 s
                // these lie 0.5 s apart. The sine keeps the result between 0.1 and 0.9. The span
                // is a double, so the division does not truncate, and a count of 0 never reaches
                // it.
                window.values[size_t(i)] = 0.5f + 0.4f * float(std::sin((seconds + i * span /
                                                                         count) * 6.0));
            }
            return window;
        };
        if (options.secondProvider) {
            setup.sources.secondAmplitude = [record](double, int count, double) {
                std::lock_guard lock(record->mutex);
                ++record->secondAmplitudeCalls;
                return WaveformWindow::uniform(0.3f, count);
            };
        }
        if (options.timecodeProvider) {
            setup.sources.timecodeText = [record](double seconds) {
                std::lock_guard lock(record->mutex);
                record->lastTimecodeSeconds = seconds;
                // Hundredths of a second, truncated: 1.5 s gives "TC 150" and 1.239 s gives "TC
                // 123".
                return "TC " + std::to_string(int(seconds * 100));
            };
        }
        if (options.tileGeneration) {
            // Removes only the outer optional. Assigning std::nullopt to the option means no tile
            // source; a source that answers "no generation" needs an inner empty optional stored
            // in it.
            const std::optional<int64_t> generation = *options.tileGeneration;
            setup.sources.tiles = WaveformTileSource{
                [generation] { return generation; },
                [](double, double, int count) { return std::vector<float>(size_t(count), 0.5f); }};
        }
        auto opened = VideoOutputPipeline::open(path, std::move(setup));
        if (!opened.ok()) {
            ADD_FAILURE() << "open " << fixture << ": " << opened.error().message;
            return;
        }
        pipeline = std::move(opened).value();
    }

    uint64_t now() const { return uint64_t(clock.nowNs()); }

    // Lets the decode pump run one tick at a time until the output gets a frame.
    std::optional<ComposedFrame> composeWhenReady(OutputID output, int maxTicks = 60) {
        for (int i = 0; i < maxTicks; ++i) {
            // Time moves before each attempt, so the first one is at one tick past the current
            // time. On success the clock stays at the moment of the returned frame.
            clock.advance(kTickNs);
            if (auto frame = pipeline->composeFrame(now(), 0, 0, output, nullptr, true)) {
                return frame;
            }
        }
        return std::nullopt;
    }

    Call lastAmplitudeCall() const {
        std::lock_guard lock(record_->mutex);
        return record_->lastAmplitude;
    }
    int amplitudeCalls() const {
        std::lock_guard lock(record_->mutex);
        return record_->amplitudeCalls;
    }
    int secondAmplitudeCalls() const {
        std::lock_guard lock(record_->mutex);
        return record_->secondAmplitudeCalls;
    }
    double lastTimecodeSeconds() const {
        std::lock_guard lock(record_->mutex);
        return record_->lastTimecodeSeconds;
    }

    // Nothing drawn over the video.
    static GlCompositorParams plainParams() {
        GlCompositorParams params;
        params.waveformVisible = false;
        return params;
    }
    // A band low in the frame with its playhead and background; the index strip stays clear.
    static GlCompositorParams overlayParams() {
        GlCompositorParams params(0.5f, 0.12f, {0.2f, 0.8f, 1.0f, 1.0f}, {1, 0.2f, 0.2f, 1},
                                  0.0f, 0.78f, 0.04f, 0.6f, 0.5f, true, std::nullopt);
        return params;
    }

    static std::optional<uint32_t> indexOf(const PixelBuffer& picture) {
        return readIndexStrip(picture.data(), picture.width(), picture.height(),
                              picture.bytesPerRow());
    }

    // Declared before the pipeline, which goes first.
    VirtualClock clock;
    // Refers to the clock, so the clock has to be declared, and thereby constructed, first.
    ManualScheduler scheduler{clock};

private:
    // Shared by the providers and the accessors; every access to its fields takes the mutex.
    struct Record {
        std::mutex mutex;
        int amplitudeCalls = 0;
        int secondAmplitudeCalls = 0;
        Call lastAmplitude;
        // Stays at -1 until the pipeline asks for a timecode.
        double lastTimecodeSeconds = -1;
    };
    std::shared_ptr<Record> record_ = std::make_shared<Record>();

public:
    // Declared last so that it is destroyed first, while the scheduler and clock it was given
    // still exist. Moving it up among the other public members would reverse that.
    std::shared_ptr<VideoOutputPipeline> pipeline;
};

}  // namespace qv::test
