#include "app/link/PluginMessage.h"

#include <nlohmann/json.hpp>

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

#include "engine/base/Checked.h"
#include "engine/base/InstanceNameRule.h"

namespace qv {

namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A number field accepts any JSON number.
std::optional<double> numberField(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// An integer field accepts a JSON number with an integral value that fits 64 bits.
std::optional<int64_t> integerField(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<int64_t>();
    if (value->is_number_unsigned()) {
        const uint64_t u = value->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    const double d = value->get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    return checkedInteger<int64_t>(d);
}

std::optional<bool> boolField(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> stringField(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

PosReport readPos(const Json& object) {
    PosReport pos;
    const auto withinTimeBound = [](std::optional<double> seconds) {
        return seconds && std::isfinite(*seconds) &&
               std::abs(*seconds) <= PosReport::kMaxPosTimeSeconds;
    };
    if (auto time = numberField(object, "time"); withinTimeBound(time)) pos.time = *time;
    // A member written null counts as missing.
    const auto present = [&](const char* key) {
        const Json* value = member(object, key);
        return value != nullptr && !value->is_null();
    };
    if (present("editOrigin")) {
        const auto origin = numberField(object, "editOrigin");
        pos.editOrigin = withinTimeBound(origin) ? origin : std::nullopt;
    }
    const auto playing = boolField(object, "playing");
    const auto rate = numberField(object, "rate");
    const auto wind = integerField(object, "wind");
    const auto looping = boolField(object, "looping");
    const auto refusedWhenPresent = [&](const char* key, bool read) {
        return present(key) && !read;
    };
    pos.playing = playing.value_or(false);
    pos.rate = rate.value_or(1.0);
    pos.wind = static_cast<int>(std::clamp<int64_t>(wind.value_or(0), -1, 1));
    pos.looping = looping.value_or(false);
    pos.refused = refusedWhenPresent("playing", playing.has_value()) ||
                  refusedWhenPresent("rate", rate.has_value()) ||
                  !(std::isfinite(pos.rate) && std::abs(pos.rate) <= PosReport::kMaxPosRate) ||
                  refusedWhenPresent("wind", wind.has_value()) ||
                  refusedWhenPresent("looping", looping.has_value());
    return pos;
}

bool isPlainHostName(const std::string& name) {
    if (name.empty() || name.size() > HelloMessage::kMaxHostLength) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(" .-_()+").find(c) != std::string_view::npos;
    });
}

PluginMessage readHello(const Json& object) {
    HelloMessage hello;
    if (auto track = stringField(object, "track"); track && !track->empty()) {
        // An escaped zero byte: no text that is shown, kept or passed on can hold it whole.
        if (track->find('\0') != std::string::npos)
            return RefusedLine{"hello avec un octet nul dans le nom de piste"};
        hello.track = std::move(*track);
    }
    if (auto host = stringField(object, "host"); host && isPlainHostName(*host)) {
        hello.host = std::move(*host);
    }
    return hello;
}

std::optional<ViewStateMessage> readViewState(const Json& object) {
    const auto x = numberField(object, "x");
    const auto y = numberField(object, "y");
    const auto w = numberField(object, "w");
    const auto h = numberField(object, "h");
    if (!x || !y || !w || !h) return std::nullopt;
    if (!std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*w) || !std::isfinite(*h)) {
        return std::nullopt;
    }
    if (*w < 160.0 || *w > 20000.0 || *h < 120.0 || *h > 20000.0) return std::nullopt;
    if (std::abs(*x) > 60000.0 || std::abs(*y) > 60000.0) return std::nullopt;
    return ViewStateMessage{*x, *y, *w, *h, boolField(object, "pinned").value_or(false)};
}

TcSettingsMessage readTcSettings(const Json& object) {
    TcSettingsMessage tc;
    tc.on = boolField(object, "on").value_or(false);
    tc.x = numberField(object, "x").value_or(0.5);
    tc.y = numberField(object, "y").value_or(0.12);
    tc.size = numberField(object, "size").value_or(0.06);
    tc.bg = numberField(object, "bg").value_or(0.0);
    return tc;
}

std::optional<BandSettingsMessage> readBandSettings(const Json& object) {
    const auto bandNumber = numberField(object, "band");
    if (!bandNumber) return std::nullopt;
    const auto band = checkedInteger<int64_t>(*bandNumber);
    if (!band || (*band != 1 && *band != 2)) return std::nullopt;
    BandSettingsMessage message;
    SessionBandSettings& s = message.settings;
    s.band = static_cast<int>(*band);
    s.label = stringField(object, "label").value_or(std::string());
    s.r = numberField(object, "r").value_or(0.0);
    s.g = numberField(object, "g").value_or(0.0);
    s.b = numberField(object, "b").value_or(0.0);
    s.a = numberField(object, "a").value_or(1.0);
    s.height = numberField(object, "height").value_or(0.0);
    s.verticalPosition = numberField(object, "vpos").value_or(0.0);
    s.gain = numberField(object, "gain").value_or(1.0);
    s.source = stringField(object, "source").value_or(std::string());
    s.expanded = boolField(object, "expanded").value_or(true);
    return message;
}

RestoreReelsMessage readRestoreReels(const Json& object) {
    RestoreReelsMessage message;
    const Json* reels = member(object, "reels");
    if (reels == nullptr || !reels->is_array()) return message;
    std::vector<SavedReelEntry> entries;
    entries.reserve(reels->size());
    for (const Json& item : *reels) {
        if (!item.is_object()) return message;
        auto path = stringField(item, "path");
        const auto start = numberField(item, "startSeconds");
        if (!path || !start) continue;
        entries.push_back(SavedReelEntry{std::move(*path), *start,
                                         numberField(item, "durationSeconds").value_or(0.0)});
    }
    message.reels = std::move(entries);
    return message;
}

SessionRateMessage readSessionRate(const Json& object) {
    SessionRateMessage rate;
    rate.base = integerField(object, "base");
    if (rate.base && (*rate.base < 0 || *rate.base > SessionRateMessage::kMaxSessionRateBase)) {
        rate.base = 0;
        rate.baseOutOfRange = true;
    }
    rate.drop = integerField(object, "drop").value_or(0) != 0;
    rate.pullDown = integerField(object, "pull").value_or(0) != 0;
    rate.pullDownUnknown = stringField(object, "pull") == "unknown";
    return rate;
}

}  // namespace

namespace {

// A plug-in keeps at most this many reels; entries beyond it are dropped unread.
constexpr size_t kMaxReels = 512;

// Deeper than this no line of the link goes (an object, the reel list, a reel, its fields); a
// deeper line is refused before it is parsed, so brackets nested by the million cost nothing.
constexpr int kMaxNesting = 8;

// Whether the brackets outside strings nest at most `limit` deep: one pass, no allocation.
bool nestsWithin(std::string_view line, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The members some reader looks at: the parser keeps these and drops everything else as it goes,
// so a line costs memory in proportion to what is read of it, not to what it holds.
bool isReadMember(std::string_view key) {
    static constexpr std::string_view kRead[] = {
        "type", "time", "playing", "editOrigin", "rate", "wind", "looping", "track", "host", "x",
        "y", "w", "h", "pinned", "on", "size", "bg", "band", "label", "r", "g", "b", "a", "height",
        "vpos", "gain", "source", "expanded", "reels", "state", "base", "drop", "pull"};
    return std::find(std::begin(kRead), std::end(kRead), key) != std::end(kRead);
}

bool isReelMember(std::string_view key) {
    return key == "path" || key == "startSeconds" || key == "durationSeconds";
}

// Builds a line's object from the parser's events, keeping only the members that the readers use
// and dropping everything else as it goes. Depths count the open containers: 0 the line's object,
// 1 its members, 2 the entries of "reels", 3 their members. Each event costs the same whatever
// was kept before it, so a line's time, like its memory, grows with its length only.
class ReadMembersFilter final : public nlohmann::json_sax<Json> {
public:
    // The line's object; null when the line is no JSON object.
    Json take() {
        if (failed_ || !root_.is_object()) return Json();
        // A reel list with anything but objects in it is no list.
        if (reelsHoldNonObject_) root_.erase("reels");
        return std::move(root_);
    }

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override {
        return scalar(Json(value));
    }
    bool string(string_t& value) override { return scalar(Json(std::move(value))); }
    bool binary(binary_t&) override { return failed(); }  // not part of JSON text

    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        const size_t depth = open_.size();
        if (depth == 1) {
            topKey_ = name;
            keyKept_ = isReadMember(name);
        } else {
            keyKept_ = inReels_ && depth == 3 && isReelMember(name);
        }
        if (keyKept_) key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return failed();
    }

private:
    bool failed() {
        failed_ = true;
        return false;
    }

    // The container the next value goes into; null when it is dropped (or there is none yet).
    Json* parent() const { return open_.empty() ? nullptr : open_.back(); }

    // Puts a kept value in its place: the root, the end of an array, or the member of the key
    // before it. Returns where it now lives.
    Json* place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json* container = parent();
        if (container->is_array()) {
            container->push_back(std::move(value));
            return &container->back();
        }
        return &((*container)[key_] = std::move(value));
    }

    // Whether the next value's slot is kept: its container is, and in an object its key is.
    bool slotKept() const {
        const Json* container = parent();
        return container != nullptr && (container->is_array() || keyKept_);
    }

    bool scalar(Json value) {
        const size_t depth = open_.size();
        if (depth == 0) return failed();  // a line is an object
        if (parent() == nullptr) return true;
        if (depth == 2 && inReels_) {
            reelsHoldNonObject_ = true;
            return true;
        }
        if ((depth == 1 || (depth == 3 && inReels_)) && slotKept()) place(std::move(value));
        return true;
    }

    bool open(Json::value_t type) {
        const size_t depth = open_.size();
        bool keep = false;
        if (depth == 0) {
            keep = true;
        } else if (depth == 1) {
            inReels_ = topKey_ == "reels" && type == Json::value_t::array;
            keep = inReels_;
        } else if (depth == 2 && inReels_) {
            // Entries beyond the limit are dropped unread.
            if (type == Json::value_t::object)
                keep = ++reelCount_ <= kMaxReels;
            else
                reelsHoldNonObject_ = true;
        }
        if (keep && (depth == 0 || slotKept())) {
            open_.push_back(place(Json(type)));
        } else {
            // A dropped container leaves its key's member empty: present (a position line keeps
            // its last origin rather than reading a missing one), of a type no reader takes.
            Json* container = parent();
            if (container != nullptr && container->is_object() && keyKept_) {
                (*container)[key_] = Json(type);
            }
            open_.push_back(nullptr);
        }
        return true;
    }

    bool close() {
        if (open_.size() == 2) inReels_ = false;
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Json*> open_;  // the open containers, innermost last; null for dropped ones
    std::string topKey_;       // the line object's member being read
    std::string key_;          // the kept key whose value comes next
    bool keyKept_ = false;
    bool inReels_ = false;
    bool reelsHoldNonObject_ = false;
    bool failed_ = false;
    size_t reelCount_ = 0;
};

// Parses a line keeping only the members that the readers use: a line costs memory and time in
// proportion to what is read of it, not to what it holds.
Json parseReadMembers(std::string_view line) {
    ReadMembersFilter filter;
    Json::sax_parse(line, &filter);
    return filter.take();
}

}  // namespace

std::optional<PluginMessage> readPluginMessage(std::string_view line) {
    if (!nestsWithin(line, kMaxNesting)) return std::nullopt;
    Json object = parseReadMembers(line);
    if (!object.is_object()) return std::nullopt;
    auto type = stringField(object, "type");
    if (!type) return std::nullopt;

    if (*type == "pos") return readPos(object);
    if (*type == "hello") return readHello(object);
    if (*type == "show_ui") return ShowUiMessage{};
    if (*type == "view_state") {
        if (auto view = readViewState(object)) return *view;
        return std::nullopt;
    }
    if (*type == "tc_settings") return readTcSettings(object);
    if (*type == "band_settings") {
        if (auto band = readBandSettings(object)) return std::move(*band);
        return std::nullopt;
    }
    if (*type == "learn_offline") return LearnOfflineMessage{};
    if (*type == "restore_reels") return readRestoreReels(object);
    if (*type == "waveform_cleared") return WaveformClearedMessage{};
    if (*type == "learn_cancel") return LearnCancelMessage{};
    if (*type == "state") return PluginStateMessage{stringField(object, "state")};
    if (*type == "session_rate") return readSessionRate(object);
    return UnhandledMessage{std::move(*type)};
}

std::optional<RefusedLine> refusalOfMalformedLine(std::string_view line) {
    // Most malformed lines are no hello: they cost no parse.
    if (line.find(R"("hello")") == std::string_view::npos) return std::nullopt;
    std::string repaired;
    repaired.reserve(line.size());
    for (size_t at = 0; at < line.size();) {
        const size_t begin = at;
        if (instancename::nextCodePoint(line, at)) {
            repaired.append(line.substr(begin, at - begin));
        } else {
            repaired.append("\xEF\xBF\xBD");  // U+FFFD
        }
    }
    const auto message = readPluginMessage(repaired);
    if (!message || !(std::holds_alternative<HelloMessage>(*message) ||
                      std::holds_alternative<RefusedLine>(*message))) {
        return std::nullopt;
    }
    return RefusedLine{"hello en UTF-8 invalide"};
}

namespace {

// The C locale, so that number text reads the same whatever the process locale is.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// A number of the hand parser: the run of digits, "." and "-" right after the first occurrence
// of the key text. Absent: no key. Unconvertible: the run is not one whole decimal number.
struct HandNumber {
    bool present = false;
    std::optional<double> value;
};

HandNumber handNumber(std::string_view line, std::string_view keyText) {
    HandNumber number;
    const size_t at = line.find(keyText);
    if (at == std::string_view::npos) return number;
    number.present = true;
    const size_t begin = at + keyText.size();
    size_t end = begin;
    while (end < line.size() &&
           ((line[end] >= '0' && line[end] <= '9') || line[end] == '.' || line[end] == '-')) {
        ++end;
    }
    if (end == begin) return number;
    // Copied: the run may end the line, and strtod needs a terminated text.
    const std::string run(line.substr(begin, end - begin));
    char* parsedEnd = nullptr;
    const double value = strtod_l(run.c_str(), &parsedEnd, cLocale());
    if (parsedEnd != run.c_str() + run.size()) return number;
    number.value = value;
    return number;
}

}  // namespace

std::optional<CacheSegment> parseCacheMessage(std::string_view line) {
    const HandNumber rate = handNumber(line, R"("rate":)");
    if (!rate.value) return std::nullopt;

    constexpr std::string_view kSamplesKey = R"("samples":[)";
    const size_t samplesAt = line.find(kSamplesKey);
    if (samplesAt == std::string_view::npos) return std::nullopt;

    CacheSegment segment;
    segment.rate = *rate.value;
    segment.startSeconds = handNumber(line, R"("start":)").value.value_or(0.0);
    const double band = handNumber(line, R"("band":)").value.value_or(1.0);
    if (std::isinf(segment.rate) || std::isinf(segment.startSeconds) || std::isinf(band)) {
        return std::nullopt;
    }
    const auto band32 = checkedInteger<int32_t>(band);
    if (!band32) return std::nullopt;
    segment.band = *band32;
    if (!(segment.rate > 0.0 && segment.rate <= CacheSegment::kMaxRate)) return std::nullopt;
    if (!(std::abs(segment.startSeconds) <= CacheSegment::kMaxAbsStartSeconds)) return std::nullopt;

    const size_t listBegin = samplesAt + kSamplesKey.size();
    const size_t listEnd = line.find(']', listBegin);
    if (listEnd == std::string_view::npos) return std::nullopt;

    // Every piece below is followed by a comma or the closing bracket inside the line, and
    // neither continues a number, so strtof never reads past the piece.
    size_t pieceBegin = listBegin;
    while (pieceBegin <= listEnd) {
        size_t pieceEnd = line.find(',', pieceBegin);
        if (pieceEnd == std::string_view::npos || pieceEnd > listEnd) pieceEnd = listEnd;
        if (pieceEnd > pieceBegin &&
            !std::isspace(static_cast<unsigned char>(line[pieceBegin]))) {
            const char* first = line.data() + pieceBegin;
            char* parsedEnd = nullptr;
            const float value = strtof_l(first, &parsedEnd, cLocale());
            if (parsedEnd == line.data() + pieceEnd) {
                if (segment.samples.size() == CacheSegment::kMaxSamples) return std::nullopt;
                segment.samples.push_back(value);
            }
        }
        pieceBegin = pieceEnd + 1;
    }
    return segment;
}

}  // namespace qv
