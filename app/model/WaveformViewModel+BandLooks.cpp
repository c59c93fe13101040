// Band looks: the session's looks, the band settings sent to the session, the idle look.

#include <cmath>
#include <utility>

#include "app/model/SettingsValues.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformDataStore.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/PluginLine.h"

namespace qv {
namespace {

using settings::clamped;

// Session data: a component that is not finite keeps the current one; the others are clamped
// to what the settings would load.
double sessionValue(double value, double current, double lo, double hi) {
    // With the height range 0.05 to 0.5, a session value of 0.9 becomes 0.5, while a NaN leaves
    // the height as it is.
    return std::isfinite(value) ? clamped(value, lo, hi) : current;
}

// Each component falls back by itself: a NaN red keeps the band's present red and still takes the
// session's green, blue and alpha.
SrgbColor sessionColor(const SessionBandSettings& s, const SrgbColor& current) {
    return SrgbColor{sessionValue(s.r, current.red, 0.0, 1.0),
                     sessionValue(s.g, current.green, 0.0, 1.0),
                     sessionValue(s.b, current.blue, 0.0, 1.0),
                     sessionValue(s.a, current.alpha, 0.0, 1.0)};
}

}  // namespace

void WaveformViewModel::toggleWaveformExpanded(int band) {
    assertMainThread();
    auto expanded = expandedWaveforms_;
    // erase returns how many elements it removed, so 0 means the band was collapsed and has to be
    // inserted.
    if (!expanded.erase(band)) expanded.insert(band);
    setExpandedWaveforms(expanded);
    // The set is already updated here, because the push reads expandedWaveforms_. Without a
    // session the choice goes under the key that restoreIdleLook reads back.
    if (sessionOpen_)
        pushBandSettingsToSession(band);
    else
        defaults_.set(QStringLiteral("expandedWaveforms"), settings::intListValue(expanded));
}

// Applies one band's settings in two parts: name, source and expansion come first, then the look
// if its import is enabled. A band number other than 1 is handled as the second band.
void WaveformViewModel::applySessionBandSettings(const SessionBandSettings& s) {
    assertMainThread();
    const bool band1 = s.band == 1;
    // An empty label keeps the present name, and a name the user is editing in this band is not
    // replaced under the cursor.
    if (!s.label.empty() && waveformNameEditingSlot != s.band) {
        if (band1)
            setWaveform1Name(s.label);
        else
            setWaveform2Name(s.label);
    }
    if (!s.source.empty()) {
        if (band1)
            setBand1Source(s.source);
        else
            setBand2Source(s.source);
    }
    // Starting from a copy of the whole set keeps the other band's expansion unchanged.
    auto expanded = expandedWaveforms_;
    if (s.expanded)
        expanded.insert(s.band);
    else
        expanded.erase(s.band);
    setExpandedWaveforms(expanded);

    // This test stands after the name, source and expansion, so disabling the import holds back
    // just colour, height, position and gain.
    if (!importSessionWaveformLook_) {
        ScrubDiagLog::log("RÉGLAGES bande " + std::to_string(s.band) +
                          " ignorés (import désactivé), nom appliqué");
        return;
    }
    if (band1) {
        setWaveformColor(sessionColor(s, waveformColor_));
        setWaveformHeight(sessionValue(s.height, waveformHeight_, 0.05, 0.5));
        setWaveformVerticalPosition(
            sessionValue(s.verticalPosition, waveformVerticalPosition_, 0.0, 1.0));
        setManualGain(sessionValue(s.gain, manualGain_, 0.25, 10.0));
    } else {
        setWaveform2Color(sessionColor(s, waveform2Color_));
        setWaveform2Height(sessionValue(s.height, waveform2Height_, 0.05, 0.5));
        setWaveform2VerticalPosition(
            sessionValue(s.verticalPosition, waveform2VerticalPosition_, 0.0, 1.0));
        setWaveform2Gain(sessionValue(s.gain, waveform2Gain_, 0.25, 10.0));
    }
    ScrubDiagLog::log("RÉGLAGES bande " + std::to_string(s.band) + " importés de la session");
}

void WaveformViewModel::pushBandSettingsToSession(int band) {
    assertMainThread();
    // With no send function installed there is no one to tell, and the line is not built.
    if (!sendToPlugin) return;
    const bool band1 = band == 1;
    const SrgbColor& color = band1 ? waveformColor_ : waveform2Color_;
    PluginLine line("set_band_settings");
    // The look values are sent even when the import is disabled; the "look" field carries that
    // setting alongside them.
    line.integer("band", band)
        .boolean("look", importSessionWaveformLook_)
        .boolean("expanded", expandedWaveforms_.count(band) > 0)
        .string("label", band1 ? waveform1Name_ : waveform2Name_)
        .number("r", color.red)
        .number("g", color.green)
        .number("b", color.blue)
        .number("a", color.alpha)
        .number("height", band1 ? waveformHeight_ : waveform2Height_)
        .number("vpos", band1 ? waveformVerticalPosition_ : waveform2VerticalPosition_)
        .number("gain", band1 ? manualGain_ : waveform2Gain_)
        .string("source", band1 ? band1Source_ : band2Source_);
    // text() may give no line, in which case nothing is sent.
    if (const auto text = line.text()) sendToPlugin(*text);
}

// Exchanges what the bands show: samples, rates, automatic gains and sources. Names, colours,
// heights, positions and the user's own gains stay with their band.
void WaveformViewModel::swapBandAssignments() {
    assertMainThread();
    // Both flags are read before anything changes, since the setters below overwrite them and each
    // is needed again for the opposite band's store.
    const bool band1Real = dataSource_ == DataSource::plugin;
    const bool band2Real = waveform2HasData_;
    std::swap(allSamples_, allSamples2_);
    std::swap(samplesPerSecond_, samplesPerSecond2_);
    std::swap(cacheAutoGain_, cacheAutoGain2_);
    // A copy is needed because the next call replaces band1Source_.
    const std::string source1 = band1Source_;
    setBand1Source(band2Source_);
    setBand2Source(source1);
    // The flags travel with the samples: a band holding the simulated curve is never taken for
    // plug-in data.
    setDataSource(band2Real ? DataSource::plugin : DataSource::simulation);
    setWaveform2HasData(band1Real);
    waveformStore_->update(allSamples_, samplesPerSecond_, band2Real);
    waveformStore2_->update(allSamples2_, samplesPerSecond2_, band1Real);
    // The automatic gain has moved with the samples while the manual gain has not: a manual gain
    // of 2 and an incoming automatic gain of 1.5 give the store 3.
    waveformStore_->setGain(manualGain_ * cacheAutoGain_);
    waveformStore2_->setGain(waveform2Gain_ * cacheAutoGain2_);
    // Sent last, so that both lines carry the exchanged sources.
    pushBandSettingsToSession(1);
    pushBandSettingsToSession(2);
    ScrubDiagLog::log("SWAP bandes : 1=" + (band1Source_.empty() ? "-" : band1Source_) +
                      " 2=" + (band2Source_.empty() ? "-" : band2Source_));
}

void WaveformViewModel::restoreIdleLook() {
    assertMainThread();
    // Presence is tested first because doubleValue reads 0 for an absent key, which could not be
    // told from a stored 0.
    const auto number = [this](const char* key, double absent) {
        const QString name = QLatin1String(key);
        return defaults_.object(name) ? defaults_.doubleValue(name) : absent;
    };
    // 1.4 is for an absent key. A stored value that does not convert reads 0 and is raised to
    // 0.25.
    const auto gain = [&](const char* key) {
        return defaults_.object(QLatin1String(key))
                   ? clamped(defaults_.doubleValue(QLatin1String(key)), 0.25, 10.0)
                   : 1.4;
    };
    // A name stored as an empty string is returned empty; the fallback serves an absent key.
    const auto name = [this](const char* key, const char* absent) {
        const auto value = defaults_.object(QLatin1String(key));
        return value ? value->toString().toStdString() : std::string(absent);
    };
    setWaveformVerticalPosition(number("waveformVerticalPosition", 0.867));
    setWaveformHeight(number("waveformHeight", 0.082));
    setManualGain(gain("manualGain"));
    setWaveformColor(settings::color(defaults_.object(QStringLiteral("waveformColor")))
                         .value_or(BandDefaults::color1()));
    setWaveform2VerticalPosition(number("waveform2VerticalPosition", 0.95));
    setWaveform2Height(number("waveform2Height", 0.05));
    setWaveform2Gain(gain("waveform2Gain"));
    setWaveform2Color(settings::color(defaults_.object(QStringLiteral("waveform2Color")))
                          .value_or(BandDefaults::color2()));
    setWaveform1Name(name("waveform1Name", "Waveform 1"));
    setWaveform2Name(name("waveform2Name", "Waveform 2"));
    // When no usable set is stored, both bands start expanded.
    setExpandedWaveforms(settings::intSet(defaults_.object(QStringLiteral("expandedWaveforms")))
                             .value_or(std::set<int>{1, 2}));
}

}  // namespace qv
