/*
 * Finds a changing index strip on the X screen and reads its numbers through screen grabs.
 * locateStrip() gathers, over many grabs, which pixels have been dark and which light; stripIn()
 * turns those two maps into a candidate place, and readsAt() and advancesAt() must both accept it.
 * The place returned is then what readIndex() needs for its small grabs. Call ok() first: the
 * grabs use the display without checking it.
 */
#include "tests/support/ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/IndexStrip.h"

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The weights add up to 256, so the shift brings white back to 255: 255 * 256 >> 8.
uint8_t lumaOf(const uint8_t* bgra) {
    return uint8_t((19 * bgra[0] + 183 * bgra[1] + 54 * bgra[2]) >> 8);
}

}  // namespace

ScreenReader::ScreenReader() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) {
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
    }
}

ScreenReader::~ScreenReader() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<ScreenReader::Picture> ScreenReader::grab(int x, int y, int w, int h) const {
    // The rectangle has to lie inside the screen, or the X server answers with a BadMatch error.
    // The pixels are copied out, as the image is destroyed before returning.
    XImage* image = XGetImage(display_, root_, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    std::optional<Picture> picture;
    if (image->bits_per_pixel == 32) {
        picture = Picture{};
        picture->width = w;
        picture->height = h;
        picture->rowBytes = size_t(image->bytes_per_line);
        picture->bytes.assign(image->data, image->data + picture->rowBytes * size_t(h));
    }
    XDestroyImage(image);
    return picture;
}

std::optional<StripPlace> ScreenReader::locateStrip(double timeoutSeconds) const {
    const auto start = Clock::now();
    // Marks stay set for the whole search, one byte a pixel; a pixel with both marks has been dark
    // in one grab and light in another.
    std::vector<uint8_t> dark(size_t(width_) * size_t(height_), 0);
    std::vector<uint8_t> light(dark.size(), 0);
    int grabs = 0;
    while (secondsSince(start) < timeoutSeconds) {
        const auto picture = grab(0, 0, width_, height_);
        // Sleeping before the check keeps a failing grab from spinning until the time-out.
        std::this_thread::sleep_for(37ms);
        if (!picture) continue;
        ++grabs;
        for (int y = 0; y < height_; ++y) {
            const uint8_t* row = picture->bytes.data() + picture->rowBytes * size_t(y);
            for (int x = 0; x < width_; ++x) {
                const uint8_t l = lumaOf(row + 4 * x);
                const size_t i = size_t(y) * size_t(width_) + size_t(x);
                if (l < 48) dark[i] = 1;
                if (l > 208) light[i] = 1;
            }
        }
        lastScreen_ = *picture;
        // After fewer grabs a block may not yet have been caught in both states.
        if (grabs < 8) continue;
        // The quick test on the picture at hand goes first; advancesAt() takes at least half a
        // second of its own and can run past the time-out.
        if (auto place = stripIn(dark, light);
            place && readsAt(*picture, *place) && advancesAt(*place)) {
            return place;
        }
    }
    return std::nullopt;
}

bool ScreenReader::saveLastScreen(const std::string& path) const {
    if (lastScreen_.bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << lastScreen_.width << ' ' << lastScreen_.height << "\n255\n";
    for (int y = 0; y < lastScreen_.height; ++y) {
        const uint8_t* row = lastScreen_.bytes.data() + lastScreen_.rowBytes * size_t(y);
        for (int x = 0; x < lastScreen_.width; ++x) {
            const char rgb[3] = {char(row[4 * x + 2]), char(row[4 * x + 1]), char(row[4 * x])};
            out.write(rgb, 3);
        }
    }
    return bool(out);
}

std::optional<uint32_t> ScreenReader::readIndex(const StripPlace& place) const {
    const auto picture =
        grab(place.x, place.y, place.block * qv::test::kIndexStripBits, place.block);
    if (!picture) return std::nullopt;
    // The grab holds the strip alone, so it starts at 0, 0 here, whereas readsAt() looks it up
    // inside a whole screen.
    const qv::test::IndexStripGeometry geometry{0, 0, double(place.block), double(place.block)};
    return qv::test::readIndexStrip(picture->bytes.data(), picture->width, picture->height,
                                    picture->rowBytes, geometry);
}

std::optional<StripPlace> ScreenReader::stripIn(const std::vector<uint8_t>& dark,
                                                const std::vector<uint8_t>& light) const {
    constexpr int kMinRun = 40;  // two blocks of the smallest preview read
    auto changing = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(width_) + size_t(x);
        return dark[i] != 0 && light[i] != 0;
    };
    for (int y = 0; y < height_; ++y) {
        int runStart = -1;
        // The extra step at x == width_ closes a run that reaches the right edge.
        for (int x = 0; x <= width_; ++x) {
            if (x < width_ && changing(x, y)) {
                if (runStart < 0) runStart = x;
                continue;
            }
            if (runStart >= 0 && x - runStart >= kMinRun) {
                // Rows below that still change at the run's first columns: the block height.
                const int probe = runStart + 3;
                int rows = 0;
                while (y + rows < height_ && changing(probe, y + rows)) ++rows;
                // Sixteen blocks of this height have to fit on the screen, give or take 2 pixels:
                // with runStart 100 and 20 rows, 100 + 320 must not exceed width_ + 2.
                if (rows >= 16 && runStart + 16 * rows <= width_ + 2) {
                    return StripPlace{runStart, y, rows};
                }
            }
            runStart = -1;
        }
    }
    return std::nullopt;
}

bool ScreenReader::advancesAt(const StripPlace& place) const {
    std::vector<uint32_t> reads;
    for (int i = 0; i < 50; ++i) {
        if (auto index = readIndex(place)) reads.push_back(*index);
        std::this_thread::sleep_for(10ms);
    }
    if (reads.size() < 30) return false;
    const auto [low, high] = std::minmax_element(reads.begin(), reads.end());
    // Reads from 100 to 112 differ by 12 and pass; a still picture gives 0 and a jump from 900
    // back to 0 gives 900, and both fail.
    return *high - *low >= 4 && *high - *low <= 40;
}

bool ScreenReader::readsAt(const Picture& picture, const StripPlace& place) const {
    const qv::test::IndexStripGeometry geometry{double(place.x), double(place.y),
                                                double(place.block), double(place.block)};
    return qv::test::readIndexStrip(picture.bytes.data(), picture.width, picture.height,
                                    picture.rowBytes, geometry)
        .has_value();
}

}  // namespace qv::test
