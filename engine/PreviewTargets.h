#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qv {

// The drawable sizes that the preview views report under their labels ("console", "popout"),
// each rounded up to a multiple of 128 so that small window resizes change nothing, and what
// they ask of the one preview compositor they share: its needed size and the enlargement of the
// playhead markers for small views.
// Thread: none of its own; the reel router holds it under its preview compositor lock.
class PreviewTargets {
public:
    static constexpr int64_t kRounding = 128;

    struct Size {
        int64_t width = 0;
        int64_t height = 0;
        bool operator==(const Size&) const = default;
    };

    // Stores the rounded size of a view. False when nothing changed: a width or height below 1
    // is ignored, and so is a size that rounds to the one already stored.
    bool set(const std::string& label, int64_t width, int64_t height);
    // False when the label had no size.
    bool clear(const std::string& label);

    bool empty() const { return sizes_.empty(); }
    // The largest width and, separately, the largest height; 0 x 0 without views.
    Size needed() const;

    // How much larger than nominal the preview draws its playhead markers: 1920 over the widest
    // view, limited to 0.5 ... 3.5; 1.0 while the card output runs, without a preview compositor
    // or without views. The compositor applies its own limit of 1 ... 4 on top.
    float markerInflation(bool cardOutputActive, bool compositorExists) const;

    // The table for the log: ["console": (w: 1024, h: 768), "popout": (w: 2048, h: 1152)].
    std::string describe() const;

    // A size rounded up to the next multiple of 128; values too large for an int saturate at
    // the largest multiple of 128 that fits one (sizes go to the compositor as int).
    static int64_t roundedUp(int64_t pixels);

private:
    std::map<std::string, Size> sizes_;
};

}  // namespace qv
