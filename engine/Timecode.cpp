/*
 * Converts between real seconds and SMPTE timecode fields or text, and judges whether two cadences
 * run at the same speed. Both directions pass through a 64-bit frame count: fields become frames,
 * lose the numbers that drop-frame counting skipped and are divided by the real rate, while a time
 * is multiplied by that rate, made a whole frame and renumbered into a label. Overflow travels as
 * an empty optional until a public function turns it into NaN, an empty result or the placeholder
 * text. Only the formatter holds state, which it copies under its lock before asking for a label.
 */
#include "engine/Timecode.h"

#include "engine/FrameRingBuffer.h"
#include "engine/base/Checked.h"
#include "engine/base/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace qv {
namespace {

// Every frame count is a signed 64-bit integer; a count that leaves that range has no timecode,
// so the arithmetic below reports overflow instead of wrapping.
std::optional<int64_t> mul(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

std::optional<int64_t> add(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

std::optional<int64_t> sub(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// The only cadences whose labels skip numbers. With any other quanta the drop flag still selects
// the pulled-down rate but leaves the numbering continuous.
bool hasDropNumbering(int64_t quanta) { return quanta == 30 || quanta == 60; }

// hh * 3600 * quanta + mm * 60 * quanta + ss * quanta + ff.
std::optional<int64_t> fieldFrames(int64_t hh, int64_t mm, int64_t ss, int64_t ff, int64_t quanta) {
    auto h = mul(hh, 3600);
    if (h) h = mul(*h, quanta);
    auto m = mul(mm, 60);
    if (m) m = mul(*m, quanta);
    auto s = mul(ss, quanta);
    if (!h || !m || !s) return std::nullopt;
    auto total = add(*h, *m);
    if (total) total = add(*total, *s);
    if (total) total = add(*total, ff);
    return total;
}

// Frame numbers skipped before hh:mm in SMPTE drop-frame counting (quanta 30 or 60): two (or
// four) per minute, none in every tenth minute.
std::optional<int64_t> droppedFrames(int64_t hh, int64_t mm, int64_t quanta) {
    const int64_t perMinute = quanta == 30 ? 2 : 4;
    auto totalMinutes = mul(hh, 60);
    if (totalMinutes) totalMinutes = add(*totalMinutes, mm);
    if (!totalMinutes) return std::nullopt;
    // Integer division counts the tenth minutes already passed, which skip nothing. For 01:00 at
    // quanta 30 that is 60 - 6 = 54 minutes, so 108 numbers.
    auto counted = sub(*totalMinutes, *totalMinutes / 10);
    if (!counted) return std::nullopt;
    return mul(perMinute, *counted);
}

// Byte length of the space separator (Unicode Zs) or tab that starts at pos in UTF-8 text, or 0.
size_t spaceLengthAt(std::string_view text, size_t pos) {
    // Reads 0 past the end, so a multi-byte space cut off by the end of the text matches none of
    // the patterns below.
    const auto byte = [&](size_t i) {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    if (pos >= text.size()) return 0;
    if (text[pos] == ' ' || text[pos] == '\t') return 1;
    const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2);
    if (b0 == 0xC2 && b1 == 0xA0)  // U+00A0
        return 2;
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80)  // U+1680
        return 3;
    if (b0 == 0xE2 && b1 == 0x80 &&
        ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF))  // U+2000-200A, U+202F
        return 3;
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F)  // U+205F
        return 3;
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)  // U+3000
        return 3;
    return 0;
}

// Strips separators from both ends only; a space left inside the text later makes parseInteger
// fail.
std::string_view trimSpaces(std::string_view text) {
    while (size_t len = spaceLengthAt(text, 0)) text.remove_prefix(len);
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        // UTF-8 is matched forwards, so the end is probed by stepping back 1, 2 and 3 bytes. A
        // probe counts only if the space found there is exactly as long as the step, which means
        // it reaches the end of the text.
        for (size_t len = 1; len <= 3 && len <= text.size(); ++len) {
            if (spaceLengthAt(text, text.size() - len) == len) {
                text.remove_suffix(len);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

// A whole piece as a decimal integer with an optional leading sign; anything else fails.
std::optional<int64_t> parseInteger(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    // from_chars takes a minus sign itself, so without this digit check "+-5" would pass as a
    // number with two signs.
    if (piece.empty() || piece.front() < '0' || piece.front() > '9') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Fails on a number beyond 64 bits and on trailing characters such as "12a". The value is
    // parsed without its sign and so is never negative, which means negating it cannot overflow.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return negative ? -value : value;
}

void appendTwoDigits(std::string& out, int64_t value) {
    // 24 characters hold any 64-bit integer, whose longest form is 20 with the sign, so to_chars
    // cannot run out of room.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const size_t length = static_cast<size_t>(result.ptr - buffer.data());
    // Pads only; a larger value keeps all its digits, so 123 hours print as "123".
    if (value >= 0 && length < 2) out.push_back('0');
    out.append(buffer.data(), length);
}

}  // namespace

// TimecodeConvention

double TimecodeConvention::effectiveRate() const {
    return Timecode::actualRate(quanta, drop, pullDown);
}

double TimecodeConvention::realSecondsPerTCHour() const {
    // Counted in doubles: exact for any real quanta, and no overflow for absurd ones.
    double frames = static_cast<double>(quanta) * 3600.0;
    // An hour has 54 minutes that skip numbers: 54 * 2 = 108 at quanta 30 and 54 * 4 = 216 at 60.
    // For 30 drop-frame, 107892 frames at 30000/1001 per second last 3599.9964 s.
    if (drop && quanta == 30)
        frames -= 108.0;
    else if (drop && quanta == 60)
        frames -= 216.0;
    return frames / effectiveRate();
}

// Timecode

double Timecode::actualRate(int64_t quanta, bool dropFrame, bool pullDown) {
    const double nominal = static_cast<double>(quanta);
    // Either flag alone pulls the rate down and both together do so only once: 30 gives about
    // 29.97 in each case.
    return dropFrame || pullDown ? nominal * 1000.0 / 1001.0 : nominal;
}

double Timecode::seconds(int64_t hh, int64_t mm, int64_t ss, int64_t ff, int64_t quanta,
                         bool dropFrame, bool pullDown) {
    auto frames = fieldFrames(hh, mm, ss, ff, quanta);
    // Turns the label into a count of real frames. At quanta 30, 00:01:00;02 is 1802 - 2 = 1800
    // frames, which begin at 60.06 s.
    if (frames && dropFrame && hasDropNumbering(quanta)) {
        const auto dropped = droppedFrames(hh, mm, quanta);
        frames = dropped ? sub(*frames, *dropped) : std::nullopt;
    }
    if (!frames) return std::nan("");
    return static_cast<double>(*frames) / actualRate(quanta, dropFrame, pullDown);
}

FrameRateConvention Timecode::convention(float frameRate) {
    const FrameRateConvention fallback{25, false, false};
    if (!std::isfinite(frameRate) || !(frameRate > 0.0f)) return fallback;
    const auto n = checkedRounded<int64_t>(static_cast<double>(frameRate));
    if (!n) return fallback;
    // Rounding has picked the nominal rate; a rate more than about 0.01 below it is taken as
    // pulled down. 29.97 lies under 30 - 0.01 and is not exact, while a rate slightly above its
    // whole number is.
    const bool exact = frameRate >= static_cast<float>(*n) - 0.01f;
    if (exact) return {*n, false, false};
    if (hasDropNumbering(*n)) return {*n, true, true};
    return {*n, false, true};
}

std::optional<double> Timecode::parse(std::string_view text, int64_t quanta, bool pullDown) {
    if (quanta < 1) return std::nullopt;
    text = trimSpaces(text);
    const bool drop = isDropFrameText(text);

    std::array<int64_t, 4> fields{};
    size_t count = 0;
    size_t start = 0;
    // Runs once more when start equals the size, which handles an empty last piece; start then
    // becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(":;", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        // Empty pieces are skipped, so doubled, leading or trailing separators do no harm as long
        // as exactly four numbers remain.
        if (!piece.empty()) {
            if (count == fields.size()) return std::nullopt;
            const auto value = parseInteger(piece);
            if (!value) return std::nullopt;
            fields[count++] = *value;
        }
        start = end + 1;
    }
    if (count != fields.size()) return std::nullopt;

    const auto [hh, mm, ss, ff] = fields;
    // Hours may go beyond a day, up to 999. The frame field is limited by the nominal quanta, so
    // 29 is the highest at 30 even when the real rate is 29.97.
    if (hh < 0 || hh > 999 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || ff < 0 || ff >= quanta)
        return std::nullopt;
    auto frames = fieldFrames(hh, mm, ss, ff, quanta);
    // The fields are bounded by now but quanta is not, so the product can still overflow.
    if (!frames) return std::nullopt;

    if (!drop) {
        const double rate =
            pullDown ? actualRate(quanta, false, true) : static_cast<double>(quanta);
        return static_cast<double>(*frames) / rate;
    }
    if (hasDropNumbering(quanta)) {
        const auto dropped = droppedFrames(hh, mm, quanta);
        frames = dropped ? sub(*frames, *dropped) : std::nullopt;
        if (!frames) return std::nullopt;
    }
    return static_cast<double>(*frames) / actualRate(quanta, true, pullDown);
}

namespace {

// The label of real frame n (counted from zero) in the cadence.
std::string frameLabel(int64_t n, int64_t quanta, bool dropFrame) {
    const std::string invalid(Timecode::kInvalidText);

    if (dropFrame && hasDropNumbering(quanta)) {
        // Renumber the real frame count into SMPTE drop-frame labels.
        const int64_t dropPerMinute = quanta == 30 ? 2 : 4;
        const int64_t dropPer10Minutes = quanta == 30 ? 18 : 36;
        // Ten minutes at quanta 30 hold 18000 - 18 = 17982 real frames: a first minute of 1800 and
        // nine of 1798.
        const int64_t framesPer10Minutes = quanta * 600 - dropPer10Minutes;
        const int64_t framesPerMinute = quanta * 60 - dropPerMinute;
        const int64_t d = n / framesPer10Minutes;
        const int64_t m = n % framesPer10Minutes;
        int64_t skipped = dropPer10Minutes * d;
        // Taking off dropPerMinute first allows for the longer first minute of each block. At
        // quanta 30, frame 1799 gives 1797 / 1798 = 0 and stays 00:00:59;29; frame 1800 gives 1,
        // skips two numbers and becomes 00:01:00;02.
        if (m > dropPerMinute) skipped += dropPerMinute * ((m - dropPerMinute) / framesPerMinute);
        const auto renumbered = add(n, skipped);
        if (!renumbered) return invalid;
        n = *renumbered;
    }

    // Callers pass labelsTime first, so n is not negative and quanta is at least 1; the divisions
    // rely on both.
    const int64_t totalSeconds = n / quanta;
    const int64_t frames = n - totalSeconds * quanta;
    const int64_t hours = totalSeconds / 3600;
    const int64_t minutes = (totalSeconds / 60) % 60;
    const int64_t secs = totalSeconds % 60;

    std::string out;
    out.reserve(16);
    appendTwoDigits(out, hours);
    out.push_back(':');
    appendTwoDigits(out, minutes);
    out.push_back(':');
    appendTwoDigits(out, secs);
    // Follows the flag and not the numbering, so a 25-frame drop cadence also gets ";", which
    // parse reads back as the pulled-down rate.
    out.push_back(dropFrame ? ';' : ':');
    appendTwoDigits(out, frames);
    return out;
}

bool labelsTime(double seconds, int64_t quanta) {
    // NaN fails the first comparison, and infinity is caught by the second.
    return seconds >= 0.0 && std::isfinite(seconds) && quanta >= 1;
}

}  // namespace

std::string Timecode::string(double seconds, int64_t quanta, bool dropFrame, bool pullDown) {
    if (!labelsTime(seconds, quanta)) return std::string(kInvalidText);
    const auto n = checkedRounded<int64_t>(seconds * actualRate(quanta, dropFrame, pullDown));
    return n ? frameLabel(*n, quanta, dropFrame) : std::string(kInvalidText);
}

std::string Timecode::stringOfFrameAt(double seconds, int64_t quanta, bool dropFrame,
                                      bool pullDown) {
    if (!labelsTime(seconds, quanta)) return std::string(kInvalidText);
    // The tolerance is added before the floor so that a time falling a rounding error short of a
    // frame's start still names that frame and not the one before.
    const double due = (seconds + FrameRingBuffer::kLookupToleranceSeconds) *
                       actualRate(quanta, dropFrame, pullDown);
    const auto n = checkedInteger<int64_t>(std::floor(due));
    return n ? frameLabel(*n, quanta, dropFrame) : std::string(kInvalidText);
}

// SessionRateCheck

SessionRateCheck::Verdict SessionRateCheck::compare(const TimecodeConvention& session,
                                                    const TimecodeConvention& reel) {
    if (!session.isKnown() || !reel.isKnown()) return Verdict::aligned();
    const double diff = std::fabs(reel.realSecondsPerTCHour() - session.realSecondsPerTCHour());
    // Absorbs the 0.0036 s between 30 drop-frame and 30 non-drop without pull-down, which count as
    // aligned. 24 against pulled-down 24 differs by 3.6 s and goes on to the pull-down test.
    if (diff > kDriftToleranceSecondsPerHour) {
        const bool onlyPullDown = session.quanta == reel.quanta && session.drop == reel.drop &&
                                  session.pullDown != reel.pullDown;
        return onlyPullDown ? Verdict::pullDownOnly(diff) : Verdict::counterDrift(diff);
    }
    // Equal speed does not mean equal frames: 25 and 30 both last 3600 s per hour, yet their frame
    // fields disagree.
    return session.quanta == reel.quanta ? Verdict::aligned() : Verdict::framesOnly();
}

std::string SessionRateCheck::text(double rate) {
    const double nearest = std::round(rate);
    // Drops the decimals only for a rate that is whole within 0.001; 23.976 is 0.024 away from 24
    // and keeps two.
    if (std::fabs(rate - nearest) < 0.001) {
        if (const auto whole = checkedInteger<int64_t>(nearest)) return std::to_string(*whole);
    }
    return fixedText(rate, 2);
}

std::string SessionRateCheck::text(float rate) { return text(static_cast<double>(rate)); }

std::string SessionRateCheck::label(const TimecodeConvention& convention) {
    std::string out = text(convention.effectiveRate());
    if (convention.drop) out += " DF";
    return out;
}

std::string SessionRateCheck::labelWithUnit(const TimecodeConvention& convention) {
    std::string out = text(convention.effectiveRate());
    out += " fps";
    if (convention.drop) out += " DF";
    return out;
}

// TimecodeTextFormatter

void TimecodeTextFormatter::update(int64_t quanta, bool dropFrame, bool pullDown,
                                   double originSeconds) {
    const std::lock_guard lock(mutex_);
    // Keeps the stored quanta usable for labelling, so text() yields the placeholder only because
    // of the time itself.
    quanta_ = std::max<int64_t>(quanta, 1);
    dropFrame_ = dropFrame;
    pullDown_ = pullDown;
    originSeconds_ = originSeconds;
}

std::string TimecodeTextFormatter::text(double seconds) const {
    int64_t quanta = 0;
    bool dropFrame = false;
    bool pullDown = false;
    double originSeconds = 0.0;
    {
        // One lock covers all four values, so a label never mixes two updates. Formatting happens
        // after release, so update() does not wait for it.
        const std::lock_guard lock(mutex_);
        quanta = quanta_;
        dropFrame = dropFrame_;
        pullDown = pullDown_;
        originSeconds = originSeconds_;
    }
    // The sum is what gets checked: a negative time is still labelled if the origin lifts it to
    // zero or above.
    return Timecode::stringOfFrameAt(seconds + originSeconds, quanta, dropFrame, pullDown);
}

}  // namespace qv
