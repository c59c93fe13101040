// The video output offset sheet's fields on any text (UTF-8, or UTF-16 when the first byte is
// odd): a value is always within the bounds, a text with something after the number is refused,
// and spaces and tabs around an accepted text change nothing.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/ui/sheets/OffsetEntryText.h"

namespace {

constexpr double kMinimum = -50;
constexpr double kMaximum = 500;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const QString text = (data[0] & 1) != 0
        ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1), qsizetype((size - 1) / 2))
        : QString::fromUtf8(bytes, qsizetype(size - 1));
    const std::optional<double> value = qv::ui::offsetEntryValue(text, kMinimum, kMaximum);
    if (value && !(*value >= kMinimum && *value <= kMaximum)) __builtin_trap();
    if (qv::ui::offsetEntryValue(text + QStringLiteral("x"), kMinimum, kMaximum))
        __builtin_trap();
    if (value) {
        const QString padded = QStringLiteral(" \t\u00A0") + text + QStringLiteral("\u2003 ");
        if (qv::ui::offsetEntryValue(padded, kMinimum, kMaximum) != value) __builtin_trap();
    }
    return 0;
}
