#pragma once

// SMPTE timecode arithmetic: cadences, seconds <-> fields and text, cadence comparison, and the
// lock-protected formatter behind the burnt-in timecode.
//
// Thread: any. Everything here is pure except TimecodeTextFormatter, which locks internally.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A timecode cadence. quanta is the number of frames counted per timecode second (the nominal
// rate); drop is SMPTE drop-frame counting; pullDown means the real rate is quanta * 1000/1001.
struct TimecodeConvention {
    int64_t quanta = 0;
    bool drop = false;
    bool pullDown = false;

    bool isKnown() const { return quanta > 0; }

    // quanta * 1000/1001 when drop or pullDown is set (drop-frame always runs pulled down).
    double effectiveRate() const;

    // Real seconds that one hour of this timecode lasts (3600, 3603.6, 3599.9964, ...).
    double realSecondsPerTCHour() const;

    friend bool operator==(const TimecodeConvention&, const TimecodeConvention&) = default;
};

// The cadence that a movie's frame rate implies.
struct FrameRateConvention {
    int64_t quanta = 25;
    bool dropFrame = false;
    bool pullDown = false;

    friend bool operator==(const FrameRateConvention&, const FrameRateConvention&) = default;
};

class Timecode {
public:
    Timecode() = delete;

    // The text shown for a time that has no timecode (negative, non-finite, unusable quanta).
    static constexpr std::string_view kInvalidText = "--:--:--:--";

    // quanta * 1000/1001 when dropFrame or pullDown is set, else quanta.
    static double actualRate(int64_t quanta, bool dropFrame, bool pullDown);

    // Real seconds at which hh:mm:ss:ff begins. Drop-frame numbering applies to quanta 30 and 60
    // only; any drop-frame cadence runs at the pulled-down rate. Fields whose frame count does not
    // fit 64 bits give NaN.
    static double seconds(int64_t hh, int64_t mm, int64_t ss, int64_t ff, int64_t quanta,
                          bool dropFrame, bool pullDown);

    // Cadence of a frame rate: 23.976 -> (24, no drop, pull-down), 29.97 -> (30, drop, pull-down).
    // A rate that is not finite, not above zero or beyond 64-bit frames gives (25, no, no).
    static FrameRateConvention convention(float frameRate);

    // Whether a timecode's text counts drop-frame: a ";" anywhere in it.
    static bool isDropFrameText(std::string_view text) {
        return text.find(';') != std::string_view::npos;
    }

    // Seconds of a typed timecode "hh:mm:ss:ff" (";" anywhere marks drop-frame), or nothing when
    // the text is not a valid timecode for quanta.
    static std::optional<double> parse(std::string_view text, int64_t quanta, bool pullDown);

    // Timecode text of a time, "hh:mm:ss:ff" or "hh:mm:ss;ff" with drop-frame; kInvalidText for a
    // negative or non-finite time, a quanta below 1 or a frame count beyond 64 bits.
    static std::string string(double seconds, int64_t quanta, bool dropFrame, bool pullDown);
    // Timecode text of the frame that a picture shows at a time: the last frame starting no later
    // than seconds (with the frame ring's lookup tolerance), where string() rounds to the nearest
    // frame. Invalid inputs as for string().
    static std::string stringOfFrameAt(double seconds, int64_t quanta, bool dropFrame,
                                       bool pullDown);
};

// Compares the session's cadence with a reel's.
class SessionRateCheck {
public:
    SessionRateCheck() = delete;

    static constexpr double kDriftToleranceSecondsPerHour = 0.1;

    class Verdict {
    public:
        // In this order: the cadences run at different real speeds; same speed and frames per
        // second; same speed, different frames per second; the same count and drop-frame
        // numbering, different speeds only because one side is pulled down and the other not.
        // The last is what a host reports that gives 23.976 and 29.97 sessions to its plug-ins
        // as 24 and 30 without their pull-down: the reel is followed at its own speed.
        enum class Kind { CounterDrift, Aligned, FramesOnly, PullDownOnly };

        static Verdict counterDrift(double secondsPerHour) {
            return Verdict(Kind::CounterDrift, secondsPerHour);
        }
        static Verdict aligned() { return Verdict(Kind::Aligned, 0.0); }
        static Verdict framesOnly() { return Verdict(Kind::FramesOnly, 0.0); }
        static Verdict pullDownOnly(double secondsPerHour) {
            return Verdict(Kind::PullDownOnly, secondsPerHour);
        }

        Kind kind() const { return kind_; }
        // Absolute difference of real seconds per timecode hour; 0 unless the speeds differ
        // (CounterDrift, PullDownOnly).
        double secondsPerHour() const { return secondsPerHour_; }
        // The reel cannot follow the session: imports are refused and the transport is held.
        bool isMismatch() const { return kind_ == Kind::CounterDrift || kind_ == Kind::FramesOnly; }

        friend bool operator==(const Verdict&, const Verdict&) = default;

    private:
        Verdict(Kind kind, double secondsPerHour) : kind_(kind), secondsPerHour_(secondsPerHour) {}

        Kind kind_;
        double secondsPerHour_;
    };

    // A convention without quanta on either side counts as aligned.
    static Verdict compare(const TimecodeConvention& session, const TimecodeConvention& reel);

    // A frame rate for display: "25", "30", "23.98", "29.97".
    static std::string text(double rate);
    static std::string text(float rate);

    // "29.97 DF", "23.98".
    static std::string label(const TimecodeConvention& convention);
    // "29.97 fps DF", "25 fps".
    static std::string labelWithUnit(const TimecodeConvention& convention);
};

// Turns timeline seconds into the burnt-in timecode text.
// Thread: written on main, read on render and card threads; the lock guards only the copy.
class TimecodeTextFormatter {
public:
    TimecodeTextFormatter() = default;

    // A quanta below 1 is stored as 1.
    void update(int64_t quanta, bool dropFrame, bool pullDown, double originSeconds);

    // Text of the frame shown at seconds + originSeconds in the current cadence, so that the
    // burnt-in timecode names the picture under it.
    std::string text(double seconds) const;

private:
    mutable std::mutex mutex_;
    // guarded by mutex_
    int64_t quanta_ = 25;
    bool dropFrame_ = false;
    bool pullDown_ = false;
    double originSeconds_ = 0.0;
};

}  // namespace qv
