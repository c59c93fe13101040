// Settings: seeding, loading and writing back the user's look and timing settings.

#include <QVariantList>

#include "app/model/SettingsValues.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformDataStore.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"

namespace qv {
namespace {

using settings::clamped;

// Names are stored as QString because the loader accepts only that type; a std::string wrapped
// directly in a QVariant would be skipped on the next load.
QVariant stringValue(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Writes only keys that have no value yet, so it can run on each load without touching what the
// user has chosen.
void WaveformViewModel::seedIdleDefaults() {
    const auto seed = [this](const char* key, const QVariant& value) {
        if (!defaults_.object(QLatin1String(key))) defaults_.set(QLatin1String(key), value);
    };
    seed("waveformVerticalPosition", 0.867);
    seed("waveformHeight", 0.082);
    seed("manualGain", 1.4);
    seed("waveformColor", settings::colorValue(BandDefaults::color1()));
    seed("waveform2VerticalPosition", 0.95);
    seed("waveform2Height", 0.05);
    seed("waveform2Gain", 1.4);
    seed("waveform2Color", settings::colorValue(BandDefaults::color2()));
    seed("waveform1Name", QStringLiteral("Waveform 1"));
    seed("waveform2Name", QStringLiteral("Waveform 2"));
    seed("expandedWaveforms", settings::intListValue({1, 2}));
}

void WaveformViewModel::loadPersistedSettings() {
    seedIdleDefaults();
    // In all four helpers a missing key means the setter is not called, and the model keeps the
    // value it already holds.
    const auto flag = [this](const char* key, void (WaveformViewModel::*setter)(bool)) {
        if (defaults_.object(QLatin1String(key))) (this->*setter)(defaults_.boolValue(QLatin1String(key)));
    };
    // Stored numbers are brought into range before they reach the setter: a lookaheadSeconds of 20
    // is applied as 15, and one of 2 as 5.
    const auto number = [this](const char* key, double lo, double hi,
                               void (WaveformViewModel::*setter)(double)) {
        if (defaults_.object(QLatin1String(key)))
            (this->*setter)(clamped(defaults_.doubleValue(QLatin1String(key)), lo, hi));
    };
    // A stored value that cannot be read as a color is skipped in the same way as a missing one.
    const auto color = [this](const char* key, void (WaveformViewModel::*setter)(const SrgbColor&)) {
        if (const auto value = settings::color(defaults_.object(QLatin1String(key))))
            (this->*setter)(*value);
    };
    // The type is checked first, so a number stored under a name key is ignored instead of being
    // turned into text.
    const auto name = [this](const char* key,
                             void (WaveformViewModel::*setter)(const std::string&)) {
        const auto value = defaults_.object(QLatin1String(key));
        if (value && value->typeId() == QMetaType::QString)
            (this->*setter)(value->toString().toStdString());
    };

    flag("waveformVisible", &WaveformViewModel::setWaveformVisible);
    number("lookaheadSeconds", 5, 15, &WaveformViewModel::setLookaheadSeconds);
    number("pastSeconds", 0.5, 10, &WaveformViewModel::setPastSeconds);
    number("cardOutputOffsetMs", -50, 500, &WaveformViewModel::setCardOutputOffsetMs);
    number("previewOutputOffsetMs", -50, 500, &WaveformViewModel::setPreviewOutputOffsetMs);
    number("playheadRatio", 0.25, 0.5, &WaveformViewModel::setPlayheadRatio);
    number("playheadThickness", 0.5, 3.0, &WaveformViewModel::setPlayheadThickness);
    number("waveformVerticalPosition", 0, 1, &WaveformViewModel::setWaveformVerticalPosition);
    flag("tcEnabled", &WaveformViewModel::setTcEnabled);
    number("tcCenterX", 0, 1, &WaveformViewModel::setTcCenterX);
    number("tcCenterY", 0, 1, &WaveformViewModel::setTcCenterY);
    number("tcHeight", 0.01, 0.42, &WaveformViewModel::setTcHeight);
    number("tcBackground", 0, 1, &WaveformViewModel::setTcBackground);
    number("waveformHeight", 0.05, 0.5, &WaveformViewModel::setWaveformHeight);
    number("waveformOutline", 0, 1, &WaveformViewModel::setWaveformOutline);
    number("waveformBackgroundOpacity", 0, 0.6, &WaveformViewModel::setWaveformBackgroundOpacity);

    // Gains stored before the automatic gain existed were tuned without it: start again at 1.4.
    if (!defaults_.storedBool(QStringLiteral("autoGainMigrationDone")).value_or(false)) {
        // This has to come before the two gain loads further down, which then find no key and
        // leave the gains as the model holds them. The seeding above has already run, so 1.4 is
        // written back to the settings only when seedIdleDefaults runs again.
        defaults_.remove(QStringLiteral("manualGain"));
        defaults_.remove(QStringLiteral("waveform2Gain"));
        // Marks the step as done, so gains tuned from now on survive later loads.
        defaults_.set(QStringLiteral("autoGainMigrationDone"), true);
    }
    // Unlike the gain reset, this removal runs on every load, and nothing is read from the key
    // beforehand.
    defaults_.remove(QStringLiteral("lastSessionReels"));

    number("manualGain", 0.25, 10, &WaveformViewModel::setManualGain);
    color("waveformColor", &WaveformViewModel::setWaveformColor);
    color("playheadColor", &WaveformViewModel::setPlayheadColor);
    flag("waveform2Visible", &WaveformViewModel::setWaveform2Visible);
    name("waveform1Name", &WaveformViewModel::setWaveform1Name);
    name("waveform2Name", &WaveformViewModel::setWaveform2Name);
    if (const auto bands = settings::intSet(defaults_.object(QStringLiteral("expandedWaveforms"))))
        setExpandedWaveforms(*bands);
    number("waveform2Height", 0.05, 0.5, &WaveformViewModel::setWaveform2Height);
    number("waveform2Gain", 0.25, 10, &WaveformViewModel::setWaveform2Gain);
    number("waveform2VerticalPosition", 0, 1, &WaveformViewModel::setWaveform2VerticalPosition);
    color("waveform2Color", &WaveformViewModel::setWaveform2Color);
}

// Connects each change signal to the settings, and some also to the waveform stores, the router or
// the session. Call it once: Qt does not merge repeated lambda connections, so a second call would
// make each change write and push twice.
void WaveformViewModel::setupPersistence() {
    UserDefaults& defaults = defaults_;
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    // Later on the main executor, while the model exists.
    const auto later = [this, weak](auto call) {
        // The posted task holds only a weak reference, so a message still queued when the model
        // goes away does nothing. The model is passed to the call as an argument, which spares the
        // callers from capturing it.
        main_.post([weak, call] {
            const auto alive = weak.lock();
            if (alive && *alive) call(**alive);
        });
    };
    // While a session imposes its look, the user's own look is not overwritten.
    const auto sessionLook = [this] { return sessionOpen_ && importSessionWaveformLook_; };
    const auto keep = [this](QMetaObject::Connection connection) {
        cancellables_.push_back(connection);
    };
    // The key is copied into a QString held by the returned lambda. The value parameter is
    // generic, so the same helper serves bool and double signals.
    const auto write = [&defaults](const char* key) {
        return [&defaults, key = QString::fromLatin1(key)](auto value) {
            defaults.set(key, QVariant::fromValue(value));
        };
    };
    // The session look is tested when the signal arrives, not when the connection is made. While a
    // session imposes its look the model's value still changes, but the stored one stays the
    // user's own.
    const auto writeLook = [&defaults, sessionLook](const char* key) {
        return [&defaults, sessionLook, key = QString::fromLatin1(key)](double value) {
            if (!sessionLook()) defaults.set(key, value);
        };
    };
    const auto writeLookColor = [&defaults, sessionLook](const char* key) {
        return [&defaults, sessionLook, key = QString::fromLatin1(key)](const SrgbColor& value) {
            if (!sessionLook()) defaults.set(key, settings::colorValue(value));
        };
    };
    const auto writeLookName = [&defaults, sessionLook](const char* key) {
        return [&defaults, sessionLook, key = QString::fromLatin1(key)](const std::string& value) {
            if (!sessionLook()) defaults.set(key, stringValue(value));
        };
    };
    using M = WaveformViewModel;

    keep(connect(this, &M::waveformVisibleChanged, this, write("waveformVisible")));
    keep(connect(this, &M::lookaheadSecondsChanged, this, write("lookaheadSeconds")));
    keep(connect(this, &M::pastSecondsChanged, this, write("pastSeconds")));
    keep(connect(this, &M::cardOutputOffsetMsChanged, this, write("cardOutputOffsetMs")));
    // The offset reaches the router at once when there is one; without a router only the setting
    // is stored.
    keep(connect(this, &M::previewOutputOffsetMsChanged, this, [this, &defaults](double ms) {
        defaults.set(QStringLiteral("previewOutputOffsetMs"), ms);
        if (const auto router = reelRouter()) router->setPreviewOutputOffsetMs(ms);
    }));
    // Both waveform stores get the same ratio, since the two bands share one playhead position.
    keep(connect(this, &M::playheadRatioChanged, this, [this, &defaults](double ratio) {
        defaults.set(QStringLiteral("playheadRatio"), ratio);
        waveformStore_->setPlayheadRatio(ratio);
        waveformStore2_->setPlayheadRatio(ratio);
    }));
    keep(connect(this, &M::playheadThicknessChanged, this, write("playheadThickness")));
    keep(connect(this, &M::waveformVerticalPositionChanged, this,
                 writeLook("waveformVerticalPosition")));
    keep(connect(this, &M::waveformHeightChanged, this, writeLook("waveformHeight")));
    keep(connect(this, &M::tcEnabledChanged, this, write("tcEnabled")));
    keep(connect(this, &M::tcCenterXChanged, this, writeLook("tcCenterX")));
    keep(connect(this, &M::tcCenterYChanged, this, writeLook("tcCenterY")));
    keep(connect(this, &M::tcHeightChanged, this, writeLook("tcHeight")));
    keep(connect(this, &M::tcBackgroundChanged, this, writeLook("tcBackground")));

    // The session's timecode box follows each change, after the assignment has completed.
    const auto pushTimecode = [later] {
        // Several changes in a row post one message each, and each message sends the values held
        // when it runs, so the last one leaves the session up to date.
        later([](M& model) { model.pushTimecodeSettingsToSession(); });
    };
    keep(connect(this, &M::tcEnabledChanged, this, pushTimecode));
    keep(connect(this, &M::tcCenterXChanged, this, pushTimecode));
    keep(connect(this, &M::tcCenterYChanged, this, pushTimecode));
    keep(connect(this, &M::tcHeightChanged, this, pushTimecode));
    keep(connect(this, &M::tcBackgroundChanged, this, pushTimecode));

    // The formatter follows the session format and origin, also for the values held now.
    const auto refreshFormatter = [later] {
        later([](M& model) { model.refreshTCFormatter(); });
    };
    // The call only posts, so the refresh runs later on the main executor, with the format and
    // origin held at that time.
    refreshFormatter();
    keep(connect(this, &M::sessionFormatChanged, this, refreshFormatter));
    refreshFormatter();
    keep(connect(this, &M::mediaStartTCChanged, this, refreshFormatter));
    refreshFormatter();
    keep(connect(this, &M::editOriginSecondsChanged, this, refreshFormatter));

    keep(connect(this, &M::waveformOutlineChanged, this, write("waveformOutline")));
    keep(connect(this, &M::waveformBackgroundOpacityChanged, this,
                 write("waveformBackgroundOpacity")));
    // The setting keeps the user's gain alone, while the store gets it multiplied by the automatic
    // gain: 1.4 with an automatic gain of 2 is stored as 1.4 and applied as 2.8. The multiplied
    // gain is applied even when a session's look keeps the setting from being written.
    keep(connect(this, &M::manualGainChanged, this, [this, &defaults, sessionLook](double gain) {
        if (!sessionLook()) defaults.set(QStringLiteral("manualGain"), gain);
        waveformStore_->setGain(gain * cacheAutoGain_);
    }));
    keep(connect(this, &M::waveformColorChanged, this, writeLookColor("waveformColor")));
    // The playhead color is written even while a session imposes its look. It needs its own lambda
    // because write would not pass the color through settings::colorValue, the form the loader
    // reads.
    keep(connect(this, &M::playheadColorChanged, this, [&defaults](const SrgbColor& color) {
        defaults.set(QStringLiteral("playheadColor"), settings::colorValue(color));
    }));
    keep(connect(this, &M::waveform2VisibleChanged, this, write("waveform2Visible")));
    keep(connect(this, &M::waveform1NameChanged, this, writeLookName("waveform1Name")));
    keep(connect(this, &M::waveform2NameChanged, this, writeLookName("waveform2Name")));
    keep(connect(this, &M::waveform2HeightChanged, this, writeLook("waveform2Height")));
    keep(connect(this, &M::waveform2VerticalPositionChanged, this,
                 writeLook("waveform2VerticalPosition")));
    // Same split as for the first band, with the second band's own automatic gain and store.
    keep(connect(this, &M::waveform2GainChanged, this, [this, &defaults, sessionLook](double gain) {
        if (!sessionLook()) defaults.set(QStringLiteral("waveform2Gain"), gain);
        waveformStore2_->setGain(gain * cacheAutoGain2_);
    }));
    keep(connect(this, &M::waveform2ColorChanged, this, writeLookColor("waveform2Color")));

    // The session keeps each band's look: one message per change, with the values by then.
    const auto pushBand = [later](int band) {
        // The band number is captured by value in both lambdas, because the inner one runs after
        // the signal has returned. The outer one takes no arguments, which Qt allows for signals
        // that carry a value, so one helper fits colors, numbers and names.
        return [later, band] { later([band](M& model) { model.pushBandSettingsToSession(band); }); };
    };
    keep(connect(this, &M::waveformColorChanged, this, pushBand(1)));
    keep(connect(this, &M::waveformHeightChanged, this, pushBand(1)));
    keep(connect(this, &M::waveformVerticalPositionChanged, this, pushBand(1)));
    keep(connect(this, &M::manualGainChanged, this, pushBand(1)));
    keep(connect(this, &M::waveform1NameChanged, this, pushBand(1)));
    keep(connect(this, &M::waveform2ColorChanged, this, pushBand(2)));
    keep(connect(this, &M::waveform2HeightChanged, this, pushBand(2)));
    keep(connect(this, &M::waveform2VerticalPositionChanged, this, pushBand(2)));
    keep(connect(this, &M::waveform2GainChanged, this, pushBand(2)));
    keep(connect(this, &M::waveform2NameChanged, this, pushBand(2)));

    // Loaded before its own connection is made below, so applying a stored value of false neither
    // writes the setting back nor triggers restoreIdleLook.
    if (defaults_.object(QStringLiteral("importSessionWaveformLook")))
        setImportSessionWaveformLook(defaults_.boolValue(QStringLiteral("importSessionWaveformLook")));
    // Only switching off restores the idle look; switching on just stores the choice here.
    keep(connect(this, &M::importSessionWaveformLookChanged, this, [this, &defaults](bool on) {
        defaults.set(QStringLiteral("importSessionWaveformLook"), on);
        if (!on) restoreIdleLook();
    }));
}

}  // namespace qv
