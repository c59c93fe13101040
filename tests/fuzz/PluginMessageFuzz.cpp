// The plug-in message reader and the cache hand parser on arbitrary lines: no crash, no undefined
// behaviour, and whatever they accept stays within the bounds the model relies on.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/link/PluginMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    if (const auto message = qv::readPluginMessage(line)) {
        if (const auto* pos = std::get_if<qv::PosReport>(&*message)) {
            if (pos->time && !(std::isfinite(*pos->time) &&
                               std::abs(*pos->time) <= qv::PosReport::kMaxPosTimeSeconds)) {
                __builtin_trap();
            }
            if (pos->editOrigin &&
                !(std::isfinite(*pos->editOrigin) &&
                  std::abs(*pos->editOrigin) <= qv::PosReport::kMaxPosTimeSeconds)) {
                __builtin_trap();
            }
            // A rate the model may take is finite and bounded.
            if (!pos->refused &&
                !(std::isfinite(pos->rate) && std::abs(pos->rate) <= qv::PosReport::kMaxPosRate)) {
                __builtin_trap();
            }
            if (pos->wind < -1 || pos->wind > 1) __builtin_trap();
        } else if (const auto* hello = std::get_if<qv::HelloMessage>(&*message)) {
            if (hello->track && hello->track->find('\0') != std::string::npos) __builtin_trap();
        } else if (const auto* band = std::get_if<qv::BandSettingsMessage>(&*message)) {
            if (band->settings.band != 1 && band->settings.band != 2) __builtin_trap();
        } else if (const auto* view = std::get_if<qv::ViewStateMessage>(&*message)) {
            if (!(view->w >= 160 && view->w <= 20000 && view->h >= 120 && view->h <= 20000)) {
                __builtin_trap();
            }
        } else if (const auto* rate = std::get_if<qv::SessionRateMessage>(&*message)) {
            if (rate->base &&
                (*rate->base < 0 || *rate->base > qv::SessionRateMessage::kMaxSessionRateBase)) {
                __builtin_trap();
            }
            // A pull-down is reported or unknown, never both.
            if (rate->pullDown && rate->pullDownUnknown) __builtin_trap();
        }
    }

    // Lines the framer finds malformed come here: a refusal or nothing, never a crash.
    if (const auto refused = qv::refusalOfMalformedLine(line); refused && refused->reason.empty()) {
        __builtin_trap();
    }

    if (const auto segment = qv::parseCacheMessage(line)) {
        if (!(segment->rate > 0 && segment->rate <= qv::CacheSegment::kMaxRate)) __builtin_trap();
        if (!(std::abs(segment->startSeconds) <= qv::CacheSegment::kMaxAbsStartSeconds)) {
            __builtin_trap();
        }
        if (segment->samples.size() > qv::CacheSegment::kMaxSamples) __builtin_trap();
        if (segment->band < INT32_MIN || segment->band > INT32_MAX) __builtin_trap();
    }
    return 0;
}
