/*
 * Turns lines from the application into changes of the session data, the learn state and the
 * instance name, and reports back over the link. The settings handlers run on a reader thread and
 * range-check a line before they take the session lock, so a refused line leaves the data as it
 * was. Learn control and naming are posted to the message thread instead. A new connection or a
 * loaded chunk raises atomic replay flags and sends nothing itself; the next timer tick with a
 * live connection takes the flags, copies the data under the lock and sends after releasing it.
 * The tick also keeps the name, position and frame rate current.
 */
#include "plugin/core/LinkConversation.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <span>
#include <utility>

#include "plugin/core/IPCClient.h"
#include "plugin/core/JsonText.h"

namespace quorvelle {

namespace {

constexpr double kSameStartSeconds = 0.001;
// Waveform samples per second, so sample 6000 of a segment lies 60 s after its start.
constexpr double kCacheRate = 100.0;

// The value as a 32-bit float; beyond the float range it becomes an infinity (which the bounds
// then refuse) instead of an undefined conversion.
float toFloat(double value) {
    // A NaN fails both comparisons and comes out as NaN, which the callers' isfinite and range
    // checks refuse as well.
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

// The integer part of a band number, 0 for anything but 1 or 2.
int bandOf(double value) {
    // The fraction is dropped before the test: 1.9 counts as band 1, while 0.9 and -1.5 give 0. A
    // NaN equals neither band and gives 0 too.
    const double band = std::trunc(value);
    return band == 1.0 ? 1 : band == 2.0 ? 2 : 0;
}

// Both ends belong to the range. A NaN fails both comparisons, so callers that test !within()
// refuse it.
bool within(double value, double low, double high) { return value >= low && value <= high; }

// The word goes in without escaping, so it must need none; the callers pass the literals idle,
// scanning and ready.
std::string stateLine(std::string_view word) {
    std::string line = "{\"type\":\"state\",\"state\":\"";
    line += word;
    line += "\"}";
    return line;
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Adds the quotes itself and escapes the content, so a quote inside a label or a path does not end
// the JSON string early.
void appendString(std::string& out, const std::string& value) {
    out += '"';
    out += jsonEscape(value);
    out += '"';
}

// Appends ,"key": and the value in the stream default form.
void appendMember(std::string& out, const char* key, double value) {
    // Starts with a comma, so the object must already hold a member; the line builders open with
    // "type" for that reason.
    out += ",\"";
    out += key;
    out += "\":";
    appendGeneral(out, value);
}

// The track name comes from the caller, because replay() sends the name announced at that moment.
std::string bandSettingsLine(const BandSettings& band, const std::string& track) {
    std::string line = "{\"type\":\"band_settings\",\"track\":";
    appendString(line, track);
    line += ",\"band\":" + std::to_string(band.band) + ",\"label\":";
    appendString(line, band.label);
    appendMember(line, "r", band.r);
    appendMember(line, "g", band.g);
    appendMember(line, "b", band.b);
    appendMember(line, "a", band.a);
    appendMember(line, "height", band.height);
    appendMember(line, "vpos", band.vpos);
    appendMember(line, "gain", band.gain);
    line += ",\"source\":";
    appendString(line, band.source);
    line += ",\"expanded\":";
    appendBool(line, band.expanded);
    line += '}';
    return line;
}

std::string viewStateLine(const SessionData& data) {
    std::string line = "{\"type\":\"view_state\"";
    appendMember(line, "x", data.viewX);
    appendMember(line, "y", data.viewY);
    appendMember(line, "w", data.viewW);
    appendMember(line, "h", data.viewH);
    line += ",\"pinned\":";
    appendBool(line, data.viewPinned);
    line += '}';
    return line;
}

std::string liteSettingsLine(const LiteSettings& lite) {
    std::string line = "{\"type\":\"lite_settings\"";
    appendMember(line, "r", lite.r);
    appendMember(line, "g", lite.g);
    appendMember(line, "b", lite.b);
    appendMember(line, "a", lite.a);
    appendMember(line, "pr", lite.pr);
    appendMember(line, "pg", lite.pg);
    appendMember(line, "pb", lite.pb);
    appendMember(line, "pa", lite.pa);
    appendMember(line, "bgop", lite.bgop);
    appendMember(line, "outline", lite.outline);
    appendMember(line, "gain", lite.gain);
    appendMember(line, "look", lite.look);
    appendMember(line, "phratio", lite.phratio);
    line += '}';
    return line;
}

std::string timecodeLine(const SessionData& data) {
    std::string line = "{\"type\":\"tc_settings\",\"on\":";
    appendBool(line, data.tcOn);
    appendMember(line, "x", data.tcX);
    appendMember(line, "y", data.tcY);
    appendMember(line, "size", data.tcSize);
    appendMember(line, "bg", data.tcBg);
    line += '}';
    return line;
}

// An empty list still makes a complete line, with "reels":[]. Times carry six decimals.
std::string restoreReelsLine(const std::vector<SavedReel>& reels) {
    std::string line = "{\"type\":\"restore_reels\",\"reels\":[";
    for (size_t i = 0; i < reels.size(); ++i) {
        if (i > 0) line += ',';
        line += "{\"path\":";
        appendString(line, reels[i].path);
        line += ",\"startSeconds\":";
        appendFixed(line, reels[i].startSeconds, 6);
        line += ",\"durationSeconds\":";
        appendFixed(line, reels[i].durationSeconds, 6);
        line += '}';
    }
    line += "]}";
    return line;
}

}  // namespace

// The link, tracker and session are held by reference and must outlive this object.
// postToMessageThread and nowNs are called without a test, as is tellHost in some places, so the
// owner has to set these three; log, setNoiseLevel and sessionChanged may stay empty.
LinkConversation::LinkConversation(LinkOutbound& link, TransportTracker& tracker,
                                   SessionState& session, Hooks hooks)
    : link_(link), tracker_(tracker), session_(session), hooks_(std::move(hooks)) {}

// Gives the claimed name back to the registry, so that another instance can take it.
LinkConversation::~LinkConversation() {
    if (!claimedName_.empty()) names().release(claimedName_);
}

// ---- Lines from the application (reader thread) ----

void LinkConversation::handleMessage(const std::string& line) {
    const std::string type = jsonExtractString(line, "type");
    if (type == "offline_done") {
        // A store_waveform that came earlier on the same connection was handled at once, so its
        // flag is already set when this posted task runs.
        post([this] { offlineDone(); });
    } else if (type == "learn_started") {
        post([this] { learnStarted(); });
    } else if (type == "learn_aborted") {
        post([this] { learnEnded(); });
    } else if (type == "offline_error") {
        // The reason is extracted now and owned by the task, because the line may be gone by the
        // time the task runs.
        post([this, reason = jsonExtractString(line, "reason")] { offlineError(reason); });
    } else if (type == "clear_waveform") {
        post([this] { clearWaveform(); });
    } else if (type == "remote_learn") {
        // The default of -1 makes a missing start or end fail the test below. The range must also
        // have a length: 0 to 5 passes, 5 to 5 does not.
        const double start = jsonExtractNumber(line, "startSeconds", -1.0);
        const double end = jsonExtractNumber(line, "endSeconds", -1.0);
        if (start >= 0.0 && end > start) post([this, start, end] { startRemoteLearn(start, end); });
    } else if (type == "store_waveform") {
        storeWaveform(line);
    } else if (type == "set_view_state") {
        applyViewState(line);
    } else if (type == "set_tc_settings") {
        applyTimecodeSettings(line);
    } else if (type == "set_antisleep") {
        applyAntiSleep(line);
    } else if (type == "set_lite_settings") {
        applyLiteSettings(line);
    } else if (type == "set_band_settings") {
        applyBandSettings(line);
    } else if (type == "reels_changed") {
        applyReels(line);
    } else if (type == "rename_instance") {
        // Uncut: a name with a zero byte is refused, not shortened to the part before it.
        post([this, track = jsonExtractString(line, "track"),
              name = jsonExtractUncutString(line, "name")] { renameInstance(track, name); });
    }
    // "welcome" only establishes the connection (the client did that); "learn_offline_end" has
    // no effect in this plug-in; anything else is ignored.
}

// Runs on the reader thread up to the host notice, which is posted. A line without a band counts
// as band 1.
void LinkConversation::storeWaveform(const std::string& line) {
    const int band = bandOf(jsonExtractNumber(line, "band", 1.0));
    if (band == 0) return;
    std::vector<float> samples = jsonExtractFloatArray(line, "samples");
    // These refusals are silent; the notice and the log entry further down belong to the segment
    // cap alone.
    if (samples.empty() || samples.size() > kMaxStoredSamples) return;
    const double start = jsonExtractNumber(line, "start", 0.0);
    // The cap counts pieces, not segments, as a long waveform is replayed in several cache lines.
    // Counted here, before the lambda moves the samples away.
    const size_t newPieces = pieceOffsets(samples).size();

    // A segment that would pass the cap changes nothing, not even the one it would replace.
    const bool appended = session_.changeDroppingRaw([&](SessionData& data) {
        auto& segments = data.segments;
        const auto same = std::find_if(segments.begin(), segments.end(), [&](const auto& s) {
            return s.band == band && std::fabs(s.start - start) < kSameStartSeconds;
        });
        // The segment about to be replaced is left out of the sum, so a waveform can be learned
        // again in a full session. With a cap of 64, all used and 3 of them by the old segment, 61
        // are held: 3 new pieces fit, 4 are refused.
        size_t held = 0;
        for (auto it = segments.begin(); it != segments.end(); ++it) {
            if (it != same) held += pieceOffsets(it->samples).size();
        }
        if (held + newPieces > kMaxSegments) return false;
        // Erasing invalidates the iterator, so it is not used again. The replacement goes to the
        // end of the list, not to the old place.
        if (same != segments.end()) segments.erase(same);
        segments.push_back(WaveformSegment{start, std::move(samples), band});
        return true;
    });
    if (!appended) {
        // Starts the age that recentStoreRefusal() measures. The learn state and the waveform flag
        // stay as they are, so if nothing else was kept during the scan, offlineDone() still takes
        // it back to idle.
        storeRefusedTimeMs_ = nowMs();
        if (hooks_.log) {
            std::string text = "Quorvelle: a learned waveform for band " + std::to_string(band) +
                               " at ";
            appendFixed(text, start, 3);
            text += " s was not kept: the session already holds 64 waveform segments";
            hooks_.log(text);
        }
        return;
    }
    // Set before the state changes: an offlineDone() that runs in between still reads scanning,
    // but sees the flag and does not force the state to idle.
    waveformSinceLearnStart_ = true;
    // A waveform was kept, so a later offline_error must not be shown as a failed selection learn.
    selectionLearn_ = false;
    learnState_ = learnReady;
    link_.sendRaw(stateLine("ready"));
    post([this] { hooks_.tellHost(); });
}

// Creates the band's entry if there is none and writes the fields that differ, so a repeated line
// neither marks the session as changed nor tells the host.
void LinkConversation::applyBandSettings(const std::string& line) {
    // Unlike in storeWaveform(), a missing band gives 0 and the line is refused.
    const int band = bandOf(jsonExtractNumber(line, "band", 0.0));
    if (band == 0) return;
    // With look false the line carries label, source and expanded alone, and the colours, height,
    // vpos and gain already stored are kept.
    const bool look = jsonExtractBool(line, "look", true);
    const std::string label = jsonExtractString(line, "label");
    const std::string source = jsonExtractString(line, "source");
    const bool expanded = jsonExtractBool(line, "expanded", true);
    BandSettings read;
    if (look) {
        read.r = toFloat(jsonExtractNumber(line, "r", 0.0));
        read.g = toFloat(jsonExtractNumber(line, "g", 0.0));
        read.b = toFloat(jsonExtractNumber(line, "b", 0.0));
        read.a = toFloat(jsonExtractNumber(line, "a", 1.0));
        read.height = jsonExtractNumber(line, "height", 0.0);
        read.vpos = jsonExtractNumber(line, "vpos", 0.0);
        read.gain = jsonExtractNumber(line, "gain", 1.0);
    }
    // A colour beyond the float range would be stored as an infinity that no replay can send:
    // such a look is left as it was, like any value that is not finite.
    const bool lookUsable = look && std::isfinite(read.r) && std::isfinite(read.g) &&
                            std::isfinite(read.b) && std::isfinite(read.a);
    const bool change = session_.withData([&](SessionData& data) {
        // Hides the member function changed() inside the lambda. That function is called further
        // down, after withData() has returned.
        bool changed = false;
        auto entry = std::find_if(data.bands.begin(), data.bands.end(),
                                  [&](const BandSettings& b) { return b.band == band; });
        if (entry == data.bands.end()) {
            BandSettings fresh;
            fresh.band = band;
            data.bands.push_back(fresh);
            // push_back may move the vector's storage, so the iterator is taken anew. A new entry
            // counts as a change even when its values equal the defaults.
            entry = data.bands.end() - 1;
            changed = true;
        }
        if (entry->label != label) {
            entry->label = label;
            changed = true;
        }
        if (entry->source != source) {
            entry->source = source;
            changed = true;
        }
        if (entry->expanded != expanded) {
            entry->expanded = expanded;
            changed = true;
        }
        // The look is taken or left as a whole: one colour that is not finite also drops height,
        // vpos and gain, while the label, source and expanded state above still count.
        if (lookUsable && (entry->r != read.r || entry->g != read.g || entry->b != read.b ||
                     entry->a != read.a || entry->height != read.height ||
                     entry->vpos != read.vpos || entry->gain != read.gain)) {
            entry->r = read.r;
            entry->g = read.g;
            entry->b = read.b;
            entry->a = read.a;
            entry->height = read.height;
            entry->vpos = read.vpos;
            entry->gain = read.gain;
            changed = true;
        }
        return changed;
    });
    if (change) changed(true);
}

void LinkConversation::applyViewState(const std::string& line) {
    const float x = toFloat(jsonExtractNumber(line, "x", 0.0));
    const float y = toFloat(jsonExtractNumber(line, "y", 0.0));
    const float w = toFloat(jsonExtractNumber(line, "w", 0.0));
    const float h = toFloat(jsonExtractNumber(line, "h", 0.0));
    const bool pinned = jsonExtractBool(line, "pinned", false);
    // Has to come before the position limits, because a NaN compared with > gives false and would
    // pass them.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    // Negative positions are valid down to the same limit, so x = -1200 is kept.
    if (std::fabs(x) > 60000.0f || std::fabs(y) > 60000.0f) return;
    if (!within(w, 160.0, 20000.0) || !within(h, 120.0, 20000.0)) return;
    session_.withData([&](SessionData& data) {
        data.hasView = true;
        data.viewX = x;
        data.viewY = y;
        data.viewW = w;
        data.viewH = h;
        data.viewPinned = pinned;
    });
    // The host is not told about a view change; the sessionChanged hook alone runs.
    changed(false);
}

void LinkConversation::applyTimecodeSettings(const std::string& line) {
    // The defaults lie inside the ranges checked below, so a line that holds just "on" is accepted
    // and puts position, size and background back to these defaults instead of keeping the stored
    // ones.
    const bool on = jsonExtractBool(line, "on", false);
    const double x = jsonExtractNumber(line, "x", 0.5);
    const double y = jsonExtractNumber(line, "y", 0.12);
    const double size = jsonExtractNumber(line, "size", 0.06);
    const double bg = jsonExtractNumber(line, "bg", 0.0);
    // One value out of range refuses the whole line, so the stored box is never a mix of old and
    // new values.
    if (!within(x, 0.0, 1.0) || !within(y, 0.0, 1.0) || !within(bg, 0.0, 1.0) ||
        !within(size, 0.01, 0.5)) {
        return;
    }
    session_.withData([&](SessionData& data) {
        data.hasTimecodeBox = true;
        data.tcOn = on;
        data.tcX = x;
        data.tcY = y;
        data.tcSize = size;
        data.tcBg = bg;
    });
    changed(false);
}

void LinkConversation::applyLiteSettings(const std::string& line) {
    LiteSettings read;
    // The three arrays run in parallel and the loop below counts to 8: a new colour needs an entry
    // at the same index in each, and a higher count. The defaults are 0 except for a and pa, which
    // are 1.
    float* colours[] = {&read.r, &read.g, &read.b, &read.a, &read.pr, &read.pg, &read.pb, &read.pa};
    const char* colourKeys[] = {"r", "g", "b", "a", "pr", "pg", "pb", "pa"};
    const double colourDefaults[] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (size_t i = 0; i < 8; ++i) {
        *colours[i] = toFloat(jsonExtractNumber(line, colourKeys[i], colourDefaults[i]));
        // Leaving halfway changes nothing stored, since the values read so far are in a local.
        if (!within(*colours[i], 0.0, 1.0)) return;
    }
    read.bgop = jsonExtractNumber(line, "bgop", 0.25);
    read.outline = jsonExtractNumber(line, "outline", 0.0);
    read.gain = jsonExtractNumber(line, "gain", 1.0);
    read.look = jsonExtractNumber(line, "look", 9.0);
    read.phratio = jsonExtractNumber(line, "phratio", 0.33);
    if (!within(read.bgop, 0.0, 1.0) || !within(read.outline, 0.0, 1.0) ||
        !within(read.gain, 0.25, 10.0) || !within(read.look, 1.0, 60.0) ||
        !within(read.phratio, 0.0, 1.0)) {
        return;
    }
    const bool change = session_.withData([&](SessionData& data) {
        // Equal settings are not reported to the host again. The first line counts as a change
        // even if it holds nothing but defaults, because no settings were held before.
        if (data.hasLiteSettings && data.liteSettings == read) return false;
        data.hasLiteSettings = true;
        data.liteSettings = read;
        return true;
    });
    if (change) changed(true);
}

void LinkConversation::applyAntiSleep(const std::string& line) {
    // A line without "db" reads as -1000 and so turns the noise off.
    const double db = jsonExtractNumber(line, "db", -1000.0);
    // Written as a negation so that a NaN is refused together with levels above -130 dB.
    if (!(db <= -130.0)) return;
    // Decibels to linear amplitude: -140 dB gives 10^-7. From -400 dB downward the level is
    // exactly 0, the value that switches the noise off.
    const float level = db <= -400.0 ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
    if (hooks_.setNoiseLevel) hooks_.setNoiseLevel(level);
}

void LinkConversation::applyReels(const std::string& line) {
    // Parsed before the lock is taken. The list replaces the saved one whole and is not compared
    // with it, so the host is told for every such line.
    std::vector<SavedReel> reels = parseSavedReels(line);
    session_.withData([&](SessionData& data) { data.savedReels = std::move(reels); });
    changed(true);
}

// ---- Learn (message thread) ----

void LinkConversation::beginLearn(const std::string& command, bool selection) {
    // Does nothing without a connection or while a scan runs, so a second request cannot reset the
    // flags of the running one.
    if (!link_.isConnected() || learnState_ == learnScanning) return;
    waveformSinceLearnStart_ = false;
    selectionLearn_ = selection;
    {
        std::lock_guard lock(noticeMutex_);
        learnError_.clear();
    }
    // Zero stands for no error, so a notice from an earlier learn disappears as soon as a new one
    // starts.
    learnErrorTimeMs_ = 0;
    // The state is set and reported before the command goes out. An answer can reach the reader
    // thread quickly, and setting scanning after it could overwrite the ready state of a waveform
    // already stored.
    learnState_ = learnScanning;
    link_.sendRaw(stateLine("scanning"));
    if (link_.sendCommand(command)) return;
    // The command was not sent, so no answer would end the scan; the state is taken back here.
    learnState_ = learnIdle;
    link_.sendRaw(stateLine("idle"));
    selectionLearn_ = false;
}

// The command names no range. The true marks the learn so that offlineError() leaves a notice for
// it.
void LinkConversation::startSelectionLearn() { beginLearn("{\"type\":\"learn_offline\"}", true); }

// Expects a range already checked, as handleMessage() does. A failure of this learn ends the scan
// without a notice, since it is not a selection learn.
void LinkConversation::startRemoteLearn(double startSeconds, double endSeconds) {
    std::string line = "{\"type\":\"learn_offline\",\"startSeconds\":";
    appendFixed(line, startSeconds, 6);
    line += ",\"endSeconds\":";
    appendFixed(line, endSeconds, 6);
    line += '}';
    beginLearn(line, false);
}

void LinkConversation::stopLearn() {
    if (learnState_ != learnScanning) return;
    // Idle comes before the cancel command, so a learn_aborted that answers it finds no scan
    // running and sends no second idle line.
    learnState_ = learnIdle;
    link_.sendRaw(stateLine("idle"));
    link_.sendCommand("{\"type\":\"learn_cancel\"}");
}

void LinkConversation::clearWaveform() {
    // Ignored during a scan, whose result would otherwise arrive after the clearing and a false
    // idle report.
    if (learnState_ == learnScanning) return;
    session_.withData([](SessionData& data) { data.segments.clear(); });
    {
        std::lock_guard lock(noticeMutex_);
        learnError_.clear();
    }
    learnErrorTimeMs_ = 0;
    selectionLearn_ = false;
    learnState_ = learnIdle;
    link_.sendRaw(stateLine("idle"));
    link_.sendRaw("{\"type\":\"waveform_cleared\"}");
    changed(false);
}

void LinkConversation::offlineDone() {
    // A scan that kept a waveform is already ready and stays so. This returns a scan to idle when
    // it finished without one, for example because the waveform was refused at the cap.
    if (learnState_ != learnScanning || waveformSinceLearnStart_) return;
    learnState_ = learnIdle;
    link_.sendRaw(stateLine("idle"));
}

void LinkConversation::learnStarted() {
    // During a scan that was begun here this changes nothing, so the flag of a running learn is
    // not cleared. From idle or ready it follows a learn that the application started.
    if (learnState_ == learnScanning) return;
    waveformSinceLearnStart_ = false;
    learnState_ = learnScanning;
    link_.sendRaw(stateLine("scanning"));
}

void LinkConversation::learnEnded() {
    if (learnState_ != learnScanning) return;
    learnState_ = learnIdle;
    link_.sendRaw(stateLine("idle"));
}

void LinkConversation::offlineError(const std::string& reason) {
    learnEnded();
    // Taking the flag with exchange gives at most one notice per selection learn. For other learns
    // the scan has just been ended and nothing more happens.
    if (!selectionLearn_.exchange(false)) return;
    std::string lower = reason;
    // Lower case lets "No Selection" match as well. The unsigned char parameter matters:
    // std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    {
        std::lock_guard lock(noticeMutex_);
        learnError_ = lower.find("selection") != std::string::npos ? kSelectionErrorText
                                                                   : kLearnFailedText;
    }
    // Stored after the text, so a time other than zero has its text in place.
    learnErrorTimeMs_ = nowMs();
}

std::string LinkConversation::recentSelectionLearnError(int64_t maxAgeMs) const {
    // Zero means that there is no error. The limit itself still counts: an error at 5000 ms with a
    // maximum age of 4000 is returned up to 9000 and gone at 9001.
    const int64_t at = learnErrorTimeMs_;
    if (at == 0 || nowMs() - at > maxAgeMs) return {};
    std::lock_guard lock(noticeMutex_);
    return learnError_;
}

std::string LinkConversation::recentStoreRefusal(int64_t maxAgeMs) const {
    const int64_t at = storeRefusedTimeMs_;
    if (at == 0 || nowMs() - at > maxAgeMs) return {};
    return kStoreRefusedText;
}

// ---- Connections ----

void LinkConversation::connectionEstablished() {
    // Segments and reels are raised but not lowered here, because chunkLoaded() may have a replay
    // of replaced data pending, which assigning false would lose. The other four flags simply
    // follow whether there is data to send.
    session_.withData([&](const SessionData& data) {
        if (!data.segments.empty()) replay_.segments = true;
        if (!data.savedReels.empty()) replay_.reels = true;
        replay_.bands = !data.bands.empty();
        replay_.view = data.hasView;
        replay_.lite = data.hasLiteSettings;
        replay_.timecode = data.hasTimecodeBox;
    });
    // Makes sendSessionRate() send the rate again, even if it has not changed since the previous
    // connection.
    lastSentFrameRateCode_ = -1;
}

void LinkConversation::connectionLost() {
    // Posted because this may run on any thread, while stopLearn() belongs to the message thread.
    post([this] { lostOnMessageThread(); });
}

void LinkConversation::lostOnMessageThread() {
    // Checked when the task runs, not when the connection dropped: if the link is connected again
    // or still has another connection, the scan goes on.
    if (!link_.isConnected() && learnState_ == learnScanning) stopLearn();
}

void LinkConversation::chunkLoaded(const SessionState::LoadOutcome& outcome) {
    // A chunk that could not be read leaves the pending replays and the learn state alone.
    if (outcome.header != statechunk::Header::readable) return;
    if (outcome.segmentsReplaced) {
        replay_.segments = true;
        learnState_ = learnReady;
    }
    if (outcome.reelsReplaced) replay_.reels = true;
    // From here on the flags are assigned, so a chunk without such data also withdraws a replay
    // still pending for the earlier data.
    replay_.bands = outcome.bandsKept;
    replay_.view = outcome.viewHeld;
    replay_.lite = outcome.liteHeld;
    replay_.timecode = outcome.timecodeHeld;
}

void LinkConversation::setTrackName(const std::string& name) {
    // Set first, so the timer stops announcing a name of the instance's own. A name claimed before
    // stays in the registry until the destructor.
    hostNamed_ = true;
    announce(name);
}

void LinkConversation::announceInstanceName() {
    if (hostNamed_) return;
    const std::string kept =
        session_.withData([](const SessionData& data) { return data.instanceName; });
    // The two names differ when a chunk with another name was loaded. An instance that holds
    // "Quorvelle 2" and loads "Quorvelle 5" releases 2 and claims 5; if 5 is taken, the registry
    // returns a different name, which is then stored and reported to the host.
    if (claimedName_.empty() || claimedName_ != kept) {
        if (!claimedName_.empty()) names().release(claimedName_);
        claimedName_ = names().claim(kept);
        if (claimedName_ != kept) {
            session_.withData([this](SessionData& data) { data.instanceName = claimedName_; });
            if (hooks_.tellHost) hooks_.tellHost();
        }
    }
    announce(claimedName_);
}

void LinkConversation::renameInstance(const std::string& track, const std::string& wanted) {
    // The line must name the instance by the name it holds now, so a rename meant for another
    // track, or for an earlier name, has no effect.
    if (hostNamed_ || claimedName_.empty() || track != claimedName_) return;
    namespace rule = qv::instancename;
    const std::string name(rule::trimmed(wanted));
    if (rule::judge(name) != rule::Verdict::accepted || name == claimedName_) return;
    // The new name is claimed before the old one is released, so a failed rename leaves the
    // instance with the name it had.
    const std::string claimed = names().claim(name);
    if (claimed != name) {
        names().release(claimed);  // another live instance holds the name
        return;
    }
    names().release(claimedName_);
    claimedName_ = name;
    session_.withData([&name](SessionData& data) { data.instanceName = name; });
    if (hooks_.tellHost) hooks_.tellHost();
    announce(name);
}

InstanceNames& LinkConversation::names() const {
    return hooks_.instanceNames != nullptr ? *hooks_.instanceNames : InstanceNames::shared();
}

void LinkConversation::announce(const std::string& name) {
    {
        std::lock_guard lock(trackMutex_);
        // The timer calls this on every tick; repeats end here and do not reach the link.
        if (name == trackName_) return;
        trackName_ = name;
    }
    // Called after the lock is released, so trackName() on another thread does not wait for the
    // link.
    link_.setTrackName(name);
}

std::string LinkConversation::trackName() const {
    std::lock_guard lock(trackMutex_);
    return trackName_;
}

// Counts whole segments, not the pieces that count toward kMaxSegments.
size_t LinkConversation::segmentCount() const {
    return session_.withData([](const SessionData& data) { return data.segments.size(); });
}

// ---- Timer (message thread) ----

void LinkConversation::timerTick() {
    // Comes before replay(), so the band lines sent in the same tick carry the current name.
    announceInstanceName();
    sendStopTrace();
    sendHeartbeat();
    sendSessionRate();
    replay();
}

void LinkConversation::sendStopTrace() {
    if (!tracker_.takeStopTrace()) return;
    const int64_t now = hooks_.nowNs();
    std::string blocks;
    // The records form a ring: reading starts at this slot and wraps round, so with 8 slots and a
    // start of 6 the order is 6, 7, 0 and on to 5.
    const int32_t oldest = tracker_.blockTraceIndex();
    for (int k = 0; k < TransportTracker::kTraceBlocks; ++k) {
        const BlockRecord& record =
            tracker_.blockRecord((oldest + k) % TransportTracker::kTraceBlocks);
        const int64_t at = record.timeNs.load(std::memory_order_relaxed);
        // A time of zero marks a slot without a block.
        if (at == 0) continue;
        // Milliseconds relative to now, negative for the past. A block from 250 ms ago, playing at
        // 12.5 s at normal rate with edit origin 0, reads "-250/12.500/P--/1.00/0.000".
        blocks += std::to_string((at - now) / 1'000'000);
        blocks += '/';
        appendFixed(blocks, record.position.load(std::memory_order_relaxed), 3);
        blocks += '/';
        blocks += record.playing.load(std::memory_order_relaxed) ? 'P' : '-';
        blocks += record.looping.load(std::memory_order_relaxed) ? 'L' : '-';
        blocks += record.recording.load(std::memory_order_relaxed) ? 'R' : '-';
        blocks += '/';
        appendFixed(blocks, record.rate.load(std::memory_order_relaxed), 2);
        blocks += '/';
        appendFixed(blocks, record.editOrigin.load(std::memory_order_relaxed), 3);
        blocks += ' ';
    }
    while (!blocks.empty() && blocks.back() == ' ') blocks.pop_back();
    link_.sendRaw("{\"type\":\"plugin_stop_trace\",\"blocks\":\"" + blocks + "\"}");
}

void LinkConversation::sendHeartbeat() {
    const int64_t last = tracker_.lastSendTimeNs();
    const int64_t age = hooks_.nowNs() - last;
    // Nothing to do while the last send is under half a second old. A time of zero means that
    // nothing was sent yet, so the heartbeat goes out at once.
    if (last > 0 && age < kHeartbeatAfterNs) return;
    // After 0.6 s of silence the host's playing state and rate are still reported; after 2.5 s it
    // counts as stopped, with rate 1.0, whatever the tracker last heard.
    const bool recent = last > 0 && age < kStillPlayingNs;
    link_.updatePosition(tracker_.reportedPosition(), recent && tracker_.hostPlaying(),
                         tracker_.editOrigin(), recent ? tracker_.playRate() : 1.0, 0,
                         tracker_.hostLooping());
}

void LinkConversation::sendSessionRate() {
    const int32_t code = tracker_.frameRateCode();
    // Without a connection the code is not recorded as sent, so it goes out once there is one.
    if (code == lastSentFrameRateCode_ || !link_.isConnected()) return;
    // An application that does not know "unknown" reads it as no pull-down, as before.
    const bool pullUnknown = (code & TransportTracker::kPullDownUnknown) != 0;
    // Bit 0 is the pull-down, bit 1 drop-frame and the rest the base rate: 122 = 4 * 30 + 2 gives
    // base 30, drop 1, pull 0, and 123 the same with pull 1.
    const int32_t rate = code & ~TransportTracker::kPullDownUnknown;
    const char* pull = pullUnknown ? "\"unknown\"" : (rate & 1) != 0 ? "1" : "0";
    link_.sendRaw("{\"type\":\"session_rate\",\"base\":" + std::to_string(rate / 4) +
                  ",\"drop\":" + ((rate & 2) != 0 ? "1" : "0") + ",\"pull\":" + pull + "}");
    // Keeps the code with its unknown bit, so a change of that bit alone also sends a new line.
    lastSentFrameRateCode_ = code;
}

void LinkConversation::replay() {
    // Each item once a connection can take it; a connection that comes meanwhile sets the flag
    // again and gets its own copy on the next tick.
    auto due = [this](std::atomic<bool>& flag) { return link_.isConnected() && flag.exchange(false); };

    // Without a connection due() stops before the exchange, so the flag stays raised for a later
    // tick.
    if (due(replay_.segments)) {
        // A copy, so that the session lock is not held while the lines are built and sent.
        const auto segments =
            session_.withData([](const SessionData& data) { return data.segments; });
        link_.sendRaw(stateLine("ready"));
        for (const WaveformSegment& segment : segments) {
            for (const std::string& line : cacheLines(segment)) link_.sendRaw(line);
        }
    }
    if (due(replay_.bands)) {
        const auto bands = session_.withData([](const SessionData& data) { return data.bands; });
        const std::string track = trackName();
        for (const BandSettings& band : bands) link_.sendRaw(bandSettingsLine(band, track));
    }
    if (due(replay_.view)) {
        const auto data = session_.withData([](const SessionData& d) {
            // Takes the view members alone; copying the whole SessionData would copy the waveform
            // samples too.
            SessionData view;
            view.hasView = d.hasView;
            view.viewX = d.viewX;
            view.viewY = d.viewY;
            view.viewW = d.viewW;
            view.viewH = d.viewH;
            view.viewPinned = d.viewPinned;
            return view;
        });
        // Tested again because the data may have changed since the flag was raised.
        if (data.hasView) link_.sendRaw(viewStateLine(data));
    }
    if (due(replay_.lite)) {
        // Both values come from one locked read, so they belong together.
        const auto [held, lite] = session_.withData([](const SessionData& d) {
            return std::pair<bool, LiteSettings>(d.hasLiteSettings, d.liteSettings);
        });
        if (held) link_.sendRaw(liteSettingsLine(lite));
    }
    if (due(replay_.timecode)) {
        const auto data = session_.withData([](const SessionData& d) {
            SessionData box;
            box.hasTimecodeBox = d.hasTimecodeBox;
            box.tcOn = d.tcOn;
            box.tcX = d.tcX;
            box.tcY = d.tcY;
            box.tcSize = d.tcSize;
            box.tcBg = d.tcBg;
            return box;
        });
        if (data.hasTimecodeBox) link_.sendRaw(timecodeLine(data));
    }
    if (due(replay_.reels)) {
        const auto reels =
            session_.withData([](const SessionData& data) { return data.savedReels; });
        // Sent even when the list is empty, unlike the view, lite and timecode lines.
        link_.sendRaw(restoreReelsLine(reels));
    }
}

std::vector<std::string> LinkConversation::cacheLines(const WaveformSegment& segment) {
    std::vector<std::string> lines;
    const std::vector<size_t> offsets = pieceOffsets(segment.samples);
    const std::span<const float> all(segment.samples);
    for (size_t i = 0; i < offsets.size(); ++i) {
        // A piece ends where the next begins, the last one at the end of the samples. With a
        // segment start of 10 s and offsets 0 and 6000, the second piece starts at 10 + 6000 / 100
        // = 70 s.
        const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : all.size();
        lines.push_back(IPCClient::cacheMessage(
            all.subspan(offsets[i], end - offsets[i]), kCacheRate,
            segment.start + static_cast<double>(offsets[i]) / kCacheRate, segment.band));
    }
    return lines;
}

// ---- Helpers ----

void LinkConversation::post(std::function<void()> task) {
    hooks_.postToMessageThread(std::move(task));
}

void LinkConversation::changed(bool tellHost) {
    // Runs on the calling thread, which may be a reader thread, while the host is told on the
    // message thread.
    if (hooks_.sessionChanged) hooks_.sessionChanged();
    if (tellHost) post([this] { hooks_.tellHost(); });
}

int64_t LinkConversation::nowMs() const {
    // At least 1, because the notice times use 0 for "none"; a clock still below one millisecond
    // would otherwise hide a notice.
    return std::max<int64_t>(1, hooks_.nowNs() / 1'000'000);
}

}  // namespace quorvelle
