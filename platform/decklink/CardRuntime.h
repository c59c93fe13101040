#pragma once

// What the video card's driver and runtime offer to the card layer (app/decklink): playback
// devices, their attributes and configuration, and an output with display modes, frames and
// scheduled playback. Linux has no card driver, so the backends are AbsentCardRuntime (no runtime
// installed) and SimulatedCardRuntime (a card in the process, for tests and development).
//
// Calls answer a CardStatus (negative: failure) and write their results through out pointers,
// so the layer can report the code of a failed call. Objects are shared: a frame stays alive
// while the card has it scheduled, a device while someone uses one of its interfaces.

#include <cstdint>
#include <memory>
#include <string>

namespace qv::card {

// A four-character code, first character in the most significant byte.
using FourCC = uint32_t;

constexpr FourCC fourCC(const char (&code)[5]) {
    return (FourCC(uint8_t(code[0])) << 24) | (FourCC(uint8_t(code[1])) << 16) |
           (FourCC(uint8_t(code[2])) << 8) | FourCC(uint8_t(code[3]));
}

using CardStatus = int32_t;
inline constexpr CardStatus kCardOk = 0;
inline constexpr CardStatus kCardFail = -1;         // the call failed
inline constexpr CardStatus kCardNoInterface = -2;  // the device does not offer that interface
inline constexpr CardStatus kCardUnknownItem = -3;  // the attribute or item cannot be read
inline constexpr CardStatus kCardBusy = -4;         // the output is held by another client
inline constexpr CardStatus kCardNotPlaying = -5;   // scheduled playback does not run
constexpr bool succeeded(CardStatus status) { return status >= 0; }

// Profile attributes.
inline constexpr FourCC kAttrVideoIOSupport = fourCC("vios");
inline constexpr FourCC kAttrMinimumPrerollFrames = fourCC("mprf");
inline constexpr FourCC kAttrDeviceBus = fourCC("dbus");
inline constexpr FourCC kAttrInternalKeying = fourCC("keyi");
inline constexpr FourCC kAttrIdleOutput = fourCC("idou");
inline constexpr FourCC kAttrReferenceInput = fourCC("hrin");
// Bits of kAttrVideoIOSupport.
inline constexpr int64_t kVideoIOCapture = 1;
inline constexpr int64_t kVideoIOPlayback = 2;
// Values of kAttrDeviceBus.
inline constexpr int64_t kBusPci = fourCC("pci ");
inline constexpr int64_t kBusUsb = fourCC("usb ");
inline constexpr int64_t kBusThunderbolt = fourCC("thun");

// Configuration items.
inline constexpr FourCC kConfigIdleOperation = fourCC("voio");
inline constexpr FourCC kConfigLowLatencyOutput = fourCC("llvo");
inline constexpr FourCC kConfigColourSpaceSource = fourCC("vccs");
inline constexpr FourCC kConfigColourSpaceDestination = fourCC("vccd");
inline constexpr FourCC kConfigRec2020Output = fourCC("rec2");
inline constexpr FourCC kConfig444SdiOutput = fourCC("444o");
inline constexpr FourCC kConfigSmpteLevelA = fourCC("smta");
inline constexpr FourCC kConfigVideoConversionMode = fourCC("vocm");
inline constexpr FourCC kConfigOutputConnection = fourCC("vocn");
// Value of kConfigIdleOperation: hold the last frame while nothing is scheduled.
inline constexpr int64_t kIdleHoldLastFrame = fourCC("lafa");
// Colour spaces of kConfigColourSpaceSource / Destination.
inline constexpr int64_t kColourRec601 = fourCC("r601");
inline constexpr int64_t kColourRec709 = fourCC("r709");
inline constexpr int64_t kColourRec2020 = fourCC("2020");
inline constexpr int64_t kColourP3D65 = fourCC("P3D6");
inline constexpr int64_t kColourDolbyVision = fourCC("DoVi");
inline constexpr int64_t kColourNone = fourCC("Ncol");

inline constexpr FourCC kPixelFormatBgra8 = fourCC("BGRA");
inline constexpr FourCC kPixelFormatYuv422_8 = fourCC("2vuy");
inline constexpr FourCC kConversionNone = fourCC("none");
inline constexpr FourCC kModeUnknown = fourCC("iunk");

// Results of a scheduled frame's completion. Other values may come; treat them as on time.
inline constexpr uint32_t kFrameCompleted = 0;
inline constexpr uint32_t kFrameDisplayedLate = 1;
inline constexpr uint32_t kFrameDropped = 2;
inline constexpr uint32_t kFrameFlushed = 3;

enum class BufferAccess { read, write };

// The pixel memory of a frame, reachable between startAccess and endAccess.
class VideoBuffer {
public:
    virtual ~VideoBuffer() = default;
    virtual CardStatus startAccess(BufferAccess access) = 0;
    virtual CardStatus bytes(void** out) = 0;
    virtual CardStatus endAccess(BufferAccess access) = 0;
};

class VideoFrame {
public:
    virtual ~VideoFrame() = default;
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;
    virtual int64_t rowBytes() const = 0;
    virtual FourCC pixelFormat() const = 0;
    // Null when the frame offers no buffer access.
    virtual std::shared_ptr<VideoBuffer> videoBuffer() = 0;
};

// Receives the completions of scheduled frames. Reference-counted by its implementer: the output
// holds a reference while the callback is installed and another while it calls it, so the object
// may release its last reference from inside a call.
// Thread: the card's callback thread (and the caller of stopScheduledPlayback, see there).
class CompletionCallback {
public:
    // Both answer the new count.
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    virtual CardStatus scheduledFrameCompleted(const std::shared_ptr<VideoFrame>& frame,
                                               uint32_t result) = 0;
    virtual CardStatus scheduledPlaybackHasStopped() = 0;

protected:
    ~CompletionCallback() = default;
};

class DisplayMode {
public:
    virtual ~DisplayMode() = default;
    // kCardFail when the name cannot be read.
    virtual CardStatus name(std::string* out) const = 0;
    virtual FourCC mode() const = 0;
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;
    // Frames per second = timeScale / frameDuration.
    virtual CardStatus frameRate(int64_t* frameDuration, int64_t* timeScale) const = 0;
};

class DisplayModeIterator {
public:
    virtual ~DisplayModeIterator() = default;
    // Null after the last mode.
    virtual std::shared_ptr<DisplayMode> next() = 0;
};

// The output side of a device. Times are in units of the time scale passed with them.
// Thread: any (locks inside).
class CardOutput {
public:
    virtual ~CardOutput() = default;

    // `actualMode` receives the mode the card proposes instead (left as it is when none).
    virtual CardStatus doesSupportVideoMode(uint32_t connection, FourCC mode, FourCC pixelFormat,
                                            FourCC conversion, uint32_t flags, FourCC* actualMode,
                                            bool* supported) = 0;
    virtual CardStatus displayModeIterator(std::unique_ptr<DisplayModeIterator>* out) = 0;
    virtual CardStatus enableVideoOutput(FourCC mode, uint32_t flags) = 0;
    virtual CardStatus disableVideoOutput() = 0;
    virtual CardStatus createVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                                        FourCC pixelFormat, uint32_t flags,
                                        std::shared_ptr<VideoFrame>* out) = 0;
    virtual CardStatus scheduleVideoFrame(const std::shared_ptr<VideoFrame>& frame,
                                          int64_t displayTime, int64_t duration,
                                          int64_t timeScale) = 0;
    // Null removes the callback. Installing holds a reference (CompletionCallback).
    virtual CardStatus setScheduledFrameCompletionCallback(CompletionCallback* callback) = 0;
    // Also on a running playback: the stream continues from `startTime` at `speed`.
    virtual CardStatus startScheduledPlayback(int64_t startTime, int64_t timeScale,
                                              double speed) = 0;
    // Frames still scheduled are handed back as flushed to the callback installed at that
    // moment, on the calling thread, followed by scheduledPlaybackHasStopped.
    virtual CardStatus stopScheduledPlayback(int64_t stopTime, int64_t* actualStopTime,
                                             int64_t timeScale) = 0;
    virtual CardStatus scheduledStreamTime(int64_t timeScale, int64_t* streamTime,
                                           double* speed) = 0;
    virtual CardStatus bufferedVideoFrameCount(uint32_t* count) = 0;
    virtual CardStatus isScheduledPlaybackRunning(bool* running) = 0;
    virtual CardStatus hardwareReferenceClock(int64_t timeScale, int64_t* hardwareTime,
                                              int64_t* timeInFrame, int64_t* ticksPerFrame) = 0;
};

class CardAttributes {
public:
    virtual ~CardAttributes() = default;
    virtual CardStatus getInt(FourCC id, int64_t* value) = 0;
    virtual CardStatus getFlag(FourCC id, bool* value) = 0;
};

class CardConfiguration {
public:
    virtual ~CardConfiguration() = default;
    virtual CardStatus getInt(FourCC id, int64_t* value) = 0;
    virtual CardStatus setInt(FourCC id, int64_t value) = 0;
    virtual CardStatus getFlag(FourCC id, bool* value) = 0;
    virtual CardStatus setFlag(FourCC id, bool value) = 0;
};

class CardDevice {
public:
    virtual ~CardDevice() = default;
    // kCardFail when the model name cannot be read.
    virtual CardStatus modelName(std::string* out) = 0;
    virtual CardStatus attributes(std::shared_ptr<CardAttributes>* out) = 0;
    virtual CardStatus configuration(std::shared_ptr<CardConfiguration>* out) = 0;
    virtual CardStatus output(std::shared_ptr<CardOutput>* out) = 0;
};

class DeviceIterator {
public:
    virtual ~DeviceIterator() = default;
    // Null after the last device. Playback and capture devices alike.
    virtual std::shared_ptr<CardDevice> next() = 0;
};

// The installed card runtime.
// Thread: any.
class CardRuntime {
public:
    virtual ~CardRuntime() = default;
    // Null when the runtime is not installed.
    virtual std::unique_ptr<DeviceIterator> makeDeviceIterator() = 0;
};

}  // namespace qv::card
