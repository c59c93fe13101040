/*
 * Provides the C functions through which the application finds a playback card and drives an
 * output, plus the lookup and error helpers shared with the output class. Device queries walk a
 * fresh iterator from the current runtime on each call, so no device list is kept here. The output
 * functions accept a null handle and forward the rest to the DLOutput object. Failure reasons go
 * into one locked, process-wide text, which a new start clears. Returned texts are malloc copies
 * that the caller must free.
 */
#include "app/decklink/DeckLinkOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <mutex>
#include <sstream>

#include "app/decklink/CardLayer.h"
#include "app/decklink/CardRuntimeProvider.h"
#include "app/decklink/DLOutput.h"

using namespace qv::card;

namespace qv::dl {
namespace {

// modeInfo() indexes this table with the DLDisplayMode value, so the rows must stay in the order
// of that enumeration. A row missing from the end would still compile and leave an empty entry.
constexpr ModeInfo kModes[kDLDisplayModeCount] = {
    {"1080p23.98", fourCC("23ps"), 1920, 1080}, {"1080p24", fourCC("24ps"), 1920, 1080},
    {"1080p25", fourCC("Hp25"), 1920, 1080},    {"1080p29.97", fourCC("Hp29"), 1920, 1080},
    {"1080p30", fourCC("Hp30"), 1920, 1080},    {"1080p50", fourCC("Hp50"), 1920, 1080},
    {"1080p59.94", fourCC("Hp59"), 1920, 1080}, {"1080p60", fourCC("Hp60"), 1920, 1080},
    {"720p50", fourCC("hp50"), 1280, 720},      {"720p60", fourCC("hp60"), 1280, 720},
    {"2160p23.98", fourCC("4k23"), 3840, 2160}, {"2160p24", fourCC("4k24"), 3840, 2160},
    {"2160p25", fourCC("4k25"), 3840, 2160},    {"2160p29.97", fourCC("4k29"), 3840, 2160},
    {"2160p30", fourCC("4k30"), 3840, 2160},    {"2160p50", fourCC("4k50"), 3840, 2160},
    {"2160p59.94", fourCC("4k59"), 3840, 2160}, {"2160p60", fourCC("4k60"), 3840, 2160},
};

// The process-wide last error, made on first use and kept until the process ends.
struct LastError {
    std::mutex mutex;
    std::string text;  // guarded by mutex
};

LastError& lastError() {
    // Allocated and not destroyed, so a card thread that reports an error while the process is
    // exiting still finds a valid mutex and text.
    static LastError* error = new LastError;
    return *error;
}

// Counts playback devices: one whose attributes cannot tell counts.
bool isPlaybackDevice(CardDevice& device) {
    std::shared_ptr<CardAttributes> attributes;
    if (!succeeded(device.attributes(&attributes)) || !attributes) return true;
    int64_t io = 0;
    if (!succeeded(attributes->getInt(kAttrVideoIOSupport, &io))) return true;
    // The value is a set of bits, so a device that both captures and plays passes, and one that
    // only captures does not.
    return (io & kVideoIOPlayback) != 0;
}

}  // namespace

const ModeInfo& modeInfo(DLDisplayMode mode) {
    // The cast turns a negative value into a very large one, so a single comparison catches both
    // ends: -1 becomes 4294967295 and gets the 1080p25 row.
    return uint32_t(mode) < kDLDisplayModeCount ? kModes[mode] : kModes[DLMode1080p25];
}

int32_t playbackDeviceCount() {
    auto iterator = currentCardRuntime()->makeDeviceIterator();
    // Kept distinct from zero so that the caller can tell a runtime without an iterator from one
    // that lists no playback device.
    if (!iterator) return -1;
    int32_t count = 0;
    while (auto device = iterator->next()) {
        if (isPlaybackDevice(*device)) ++count;
    }
    return count;
}

std::shared_ptr<CardDevice> playbackDeviceAtIndex(int32_t index) {
    auto iterator = currentCardRuntime()->makeDeviceIterator();
    if (!iterator || index < 0) return nullptr;
    int32_t seen = 0;
    while (auto device = iterator->next()) {
        if (!isPlaybackDevice(*device)) continue;
        // The index counts playback devices alone, matching playbackDeviceCount(). With a
        // capture-only device listed first and two playback devices after it, index 0 is the
        // second device listed and index 1 the third.
        if (seen++ == index) return device;
    }
    return nullptr;
}

bool modeSupported(CardOutput& output, DLDisplayMode mode, FourCC pixelFormat) {
    FourCC actual = kModeUnknown;
    bool supported = false;
    CardStatus status = output.doesSupportVideoMode(0, toBMD(mode), pixelFormat, kConversionNone, 0,
                                                    &actual, &supported);
    // Both are needed: the status tells whether the query worked, the flag whether the mode is
    // accepted. The mode the card reports back in actual is not used.
    return succeeded(status) && supported;
}

void fail(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters plus the terminator. Formatting happens before the
    // lock, which then covers just the copy.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    auto& error = lastError();
    std::lock_guard lock(error.mutex);
    error.text = buffer;
}

void clearLastError() {
    auto& error = lastError();
    std::lock_guard lock(error.mutex);
    error.text.clear();
}

char* allocatedText(const std::string& text) {
    // Uses malloc because callers release the text with free, and one extra byte for the
    // terminator that the copy below includes.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string defaultDoubleText(double value) {
    std::ostringstream out;
    // Keeps a point as the decimal mark whatever the global locale. The stream's default precision
    // gives six significant digits, so 23.976 stays "23.976" and 1234567 becomes "1.23457e+06".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace qv::dl

using qv::dl::allocatedText;

extern "C" {

int32_t dl_device_count(void) { return qv::dl::playbackDeviceCount(); }

char* dl_device_name(int32_t deviceIndex) {
    auto device = qv::dl::playbackDeviceAtIndex(deviceIndex);
    std::string name;
    // A missing device, a failed query and an empty name all give null, so the caller needs one
    // test to choose its substitute label.
    if (!device || !succeeded(device->modelName(&name)) || name.empty()) return nullptr;
    return allocatedText(name);
}

DLOutput* dl_output_start(int32_t deviceIndex, DLDisplayMode mode) {
    // Cleared first, so a reason read after a failure cannot come from an earlier attempt.
    qv::dl::clearLastError();
    auto* output = new DLOutput;
    if (!output->start(deviceIndex, mode)) {
        // A new output holds one reference, which becomes the caller's on success. On failure it
        // is given back here; the destructor is private, so release() is the way to let go of the
        // object.
        output->release();
        return nullptr;
    }
    return output;
}

void dl_output_stop(DLOutput* output) {
    if (!output) return;
    // Playback is stopped while the caller's reference still holds the object. The handle must not
    // be used after this call.
    output->stop();
    output->release();
}

void dl_output_set_provider(DLOutput* output, DLFrameProvider provider, void* context) {
    if (output) output->setProvider(provider, context);
}

char* dl_output_last_error(void) {
    auto& error = qv::dl::lastError();
    std::lock_guard lock(error.mutex);
    // The copy is made under the lock, so another thread cannot change the text meanwhile. An
    // empty text is replaced, so null is returned only when the allocation fails.
    return allocatedText(error.text.empty() ? "raison inconnue" : error.text);
}

uint32_t dl_output_active_preroll(DLOutput* output) { return output ? output->activePreroll() : 0; }

// Gives -1.0 without an output, the same value a new output holds before it has measured a lead.
double dl_output_measured_lead(DLOutput* output) { return output ? output->measuredLead() : -1.0; }

bool dl_output_freeze(DLOutput* output) { return output && output->freeze(); }

// Does the same as dl_output_flush: resuming a frozen picture is a flush.
bool dl_output_unfreeze_by_flush(DLOutput* output) { return output && output->flush(); }

bool dl_output_flush(DLOutput* output) { return output && output->flush(); }

bool dl_output_set_speed(DLOutput* output, double speed) {
    return output && output->setPlaybackSpeed(speed);
}

void dl_output_health(DLOutput* output, uint32_t* running, uint64_t* scheduleFailures) {
    // Results are zeroed before the handle is tested, so a null output reads as not running with
    // no failures. Either pointer may be null.
    if (running) *running = 0;
    if (scheduleFailures) *scheduleFailures = 0;
    if (!output) return;
    if (running) *running = output->isRunning() ? 1 : 0;
    if (scheduleFailures) *scheduleFailures = output->scheduleFailures();
}

void dl_output_frame_stats(DLOutput* output, uint64_t* late, uint64_t* dropped, uint64_t* flushed,
                           uint64_t* bufferFailures, uint64_t* rebases) {
    // Gives the caller defined values even without an output, and skips the counters it did not
    // ask for.
    for (uint64_t* value : {late, dropped, flushed, bufferFailures, rebases}) {
        if (value) *value = 0;
    }
    if (output) output->frameStats(late, dropped, flushed, bufferFailures, rebases);
}

char* dl_output_take_resume_trace(DLOutput* output) {
    // Without an output this is an empty allocated text rather than null, and the caller must free
    // it just the same.
    return allocatedText(output ? output->takeResumeTrace() : std::string());
}

char* dl_output_resume_trace(DLOutput* output) {
    return allocatedText(output ? output->resumeTrace() : std::string());
}

bool dl_output_supports_mode(int32_t deviceIndex, DLDisplayMode mode) {
    auto device = qv::dl::playbackDeviceAtIndex(deviceIndex);
    std::shared_ptr<CardOutput> output;
    if (!device || !succeeded(device->output(&output)) || !output) return false;
    // Asks about 8-bit BGRA frames, so a mode the card accepts only in another pixel format counts
    // as unsupported. Nothing is started by this query.
    return qv::dl::modeSupported(*output, mode, kPixelFormatBgra8);
}

}  // extern "C"
