#pragma once

// The X display's screen read back by a test or a benchmark: the frame index strip that every
// fixture frame carries along its top edge (tools/make-fixtures), found anywhere on the screen
// and read where it was found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace qv::test {

// Where a strip lies on the screen.
struct StripPlace {
    int x = 0;
    int y = 0;
    int block = 0;  // the strip's square blocks, in screen pixels
};

// Thread: the thread that made it.
class ScreenReader {
public:
    // Opens the display that DISPLAY names; ok() tells whether it could.
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ok() const { return display_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The BGRA pixels of a rectangle of the screen (32 bits a pixel on a 24-bit display).
    struct Picture {
        std::vector<uint8_t> bytes;
        int width = 0;
        int height = 0;
        size_t rowBytes = 0;
    };
    std::optional<Picture> grab(int x, int y, int w, int h) const;

    // Finds the index strip of a playing picture anywhere on the screen: pixels seen both dark
    // and light over a few grabs are the strip's changing blocks (the lowest bits change every
    // frame or two), the topmost long run of them is the strip's first blocks, and its height is
    // the block size. Checked by reading an index where it was found.
    std::optional<StripPlace> locateStrip(double timeoutSeconds) const;

    // The last screen that locateStrip() looked at, as a PPM picture (to see why it failed).
    bool saveLastScreen(const std::string& path) const;

    std::optional<uint32_t> readIndex(const StripPlace& place) const;

private:
    std::optional<StripPlace> stripIn(const std::vector<uint8_t>& dark,
                                      const std::vector<uint8_t>& light) const;
    // Over half a second a playing strip reads most of the time and moves on by a few frames:
    // a place that does not is something else that changes (or a strip found misaligned).
    bool advancesAt(const StripPlace& place) const;
    bool readsAt(const Picture& picture, const StripPlace& place) const;

    mutable Picture lastScreen_;
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace qv::test
