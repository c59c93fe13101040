/*
 * Builds the model and links it to the threads around it. The constructor takes or creates the
 * services, loads the settings, fills both bands with a simulated waveform, connects the observers
 * and starts the MIDI listener last. MIDI events are posted to the main thread and reach the model
 * through alive_, which the destructor empties. The reel router sits behind a mutex and is handed
 * out as a shared pointer, so a caller keeps it alive while using it. Scrubbing goes through that
 * router: beginScrub, then scrubTo as often as needed, then endScrub.
 */
#include "app/model/WaveformViewModel.h"

#include <QProcess>

#include <cassert>

#include "app/decklink/DeckLinkManager.h"
#include "app/model/ProToolsQueries.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformDataStore.h"
#include "engine/ReelRouterPort.h"
#include "engine/SimulatedWaveform.h"
#include "engine/TransportClock.h"
#include "engine/base/Checked.h"
#include "engine/base/PluginLine.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

// Length of the stand-by waveform of each band; at 100 samples per second it comes to 60,000
// samples.
constexpr double kSimulatedDurationSeconds = 600.0;

}  // namespace

// A local static is built on the first call, so the colour can be used from other static
// initialisers whatever their order, and the returned reference stays valid.
const SrgbColor& WaveformViewModel::BandDefaults::color1() {
    static const SrgbColor color{0.255, 0.412, 0.882, 1.0};
    return color;
}

const SrgbColor& WaveformViewModel::BandDefaults::color2() {
    static const SrgbColor color{0.753, 0.0, 0.884, 1.0};
    return color;
}

WaveformViewModel::WaveformViewModel(Services services, QObject* parent)
    : QObject(parent),
      main_(services.main),
      defaults_(services.defaults),
      scheduler_(services.scheduler ? *services.scheduler : Scheduler::system()),
      alive_(std::make_shared<WaveformViewModel*>(this)) {
    assertMainThread();
    // 1. The owned objects and the learn flags, in declaration order.
    if (services.sessionWatch) {
        // A watch passed in is borrowed, so its owner has to keep it alive as long as the model
        // uses it. In the other branch the model owns one, NoSessionWatch at the least, so that
        // sessionWatch_ can be called without a null check.
        sessionWatch_ = services.sessionWatch;
    } else {
        ownSessionWatch_ =
            services.accessibility
                ? makeSessionWatch(*services.accessibility, std::move(services.sessionQuery))
                : std::make_unique<NoSessionWatch>();
        sessionWatch_ = ownSessionWatch_.get();
    }
    if (services.learnReads) {
        // Same pattern as the session watch: borrowed when given, otherwise an owned
        // NoProToolsReads stands in and the pointer is never left empty.
        learnReads_ = services.learnReads;
    } else {
        ownLearnReads_ = std::make_unique<NoProToolsReads>();
        learnReads_ = ownLearnReads_.get();
    }
    ptslQueryLimits_ = ProToolsQueries::defaultLimits();
    accessibility_ = services.accessibility;
    fallbackClock_ = std::make_unique<TransportClock>();
    tcFormatter_ = std::make_shared<TimecodeTextFormatter>();
    deckLinkManager_ = services.makeCardOutput ? services.makeCardOutput()
                                               : std::make_unique<DeckLinkManager>(main_);
    // Assigned to the member directly, so loading neither signals nor writes the defaults. A
    // missing key gives true, while a stored false is kept.
    waveform1InLearn_ = defaults_.storedBool(QStringLiteral("waveform1InLearn")).value_or(true);
    waveform2InLearn_ = defaults_.storedBool(QStringLiteral("waveform2InLearn")).value_or(true);
    skipLearnSuccessConfirmation_ =
        defaults_.boolValue(QStringLiteral("skipLearnSuccessConfirmation"));
    axPromoSuppressed_ = defaults_.boolValue(QStringLiteral("axPromoSuppressed"));
    waveformStore_ = WaveformDataStore::create(WaveformDataStore::WitnessStyle::speech);
    waveformStore2_ = WaveformDataStore::create(WaveformDataStore::WitnessStyle::music);

    // 2. The user's settings.
    loadPersistedSettings();

    // 3. Band 1's simulated waveform.
    allSamples_ = SampleBand(generateSimulatedWaveform(kSimulatedDurationSeconds, samplesPerSecond_,
                                            &SimulatedWaveform::amplitude));

    // 4. Write-back of later changes.
    setupPersistence();

    // 5. Band 1's store.
    waveformStore_->update(allSamples_, samplesPerSecond_, false);
    waveformStore_->setPlayheadRatio(playheadRatio_);
    // The store gets the product of the two gains: 0.5 by hand with an automatic 3.0 gives 1.5.
    waveformStore_->setGain(manualGain_ * cacheAutoGain_);

    // 6. Band 2, at band 1's rate.
    allSamples2_ = SampleBand(generateSimulatedWaveform(kSimulatedDurationSeconds, samplesPerSecond_,
                                             &SimulatedWaveform::musicAmplitude));
    waveformStore2_->update(allSamples2_, samplesPerSecond_, false);
    waveformStore2_->setPlayheadRatio(playheadRatio_);
    waveformStore2_->setGain(waveform2Gain_ * cacheAutoGain2_);

    // Gap frames are drawn on render threads from a snapshot of the look, republished on every
    // assignment of a setting it depends on.
    const auto republish = [this] { publishGapFrameSnapshot(); };
    connect(this, &WaveformViewModel::lookaheadSecondsChanged, this, republish);
    connect(this, &WaveformViewModel::pastSecondsChanged, this, republish);
    connect(this, &WaveformViewModel::playheadRatioChanged, this, republish);
    connect(this, &WaveformViewModel::playheadThicknessChanged, this, republish);
    connect(this, &WaveformViewModel::waveformColorChanged, this, republish);
    connect(this, &WaveformViewModel::playheadColorChanged, this, republish);
    connect(this, &WaveformViewModel::waveformVisibleChanged, this, republish);
    connect(this, &WaveformViewModel::waveformVerticalPositionChanged, this, republish);
    connect(this, &WaveformViewModel::waveformHeightChanged, this, republish);
    connect(this, &WaveformViewModel::waveformOutlineChanged, this, republish);
    connect(this, &WaveformViewModel::waveformBackgroundOpacityChanged, this, republish);
    connect(this, &WaveformViewModel::tcEnabledChanged, this, republish);
    connect(this, &WaveformViewModel::tcCenterXChanged, this, republish);
    connect(this, &WaveformViewModel::tcCenterYChanged, this, republish);
    connect(this, &WaveformViewModel::tcHeightChanged, this, republish);
    connect(this, &WaveformViewModel::tcBackgroundChanged, this, republish);
    connect(this, &WaveformViewModel::waveform2VisibleChanged, this, republish);
    connect(this, &WaveformViewModel::waveform2ColorChanged, this, republish);
    connect(this, &WaveformViewModel::waveform2HeightChanged, this, republish);
    connect(this, &WaveformViewModel::waveform2VerticalPositionChanged, this, republish);
    // The connections above did not exist yet when the settings were loaded, so the first snapshot
    // has to be published by hand.
    publishGapFrameSnapshot();
    setupRouterLookObservers();
    setupReelListObserver();

    // 7. Last, the MIDI listener.
    auto callbacks = midiCallbacks();
    // Only one branch of the choice is evaluated, so the callbacks are moved once. The listener
    // comes last because an event may arrive as soon as it exists.
    mmcListener_ = services.makeMidiListener ? services.makeMidiListener(std::move(callbacks))
                                             : std::make_unique<MMCListener>(std::move(callbacks));
}

WaveformViewModel::~WaveformViewModel() {
    // A frame under way on a render thread finishes before anything of the model goes.
    liveness_->end();
    // Pending MIDI tasks find no model from here on.
    *alive_ = nullptr;
}

std::vector<float> WaveformViewModel::generateSimulatedWaveform(double durationSeconds, double rate,
                                                                float (*amplitude)(double)) {
    // A product that does not fit the integer gives 0 and so an empty waveform, as does a zero or
    // negative duration.
    const auto count = checkedInteger<int64_t>(durationSeconds * rate).value_or(0);
    std::vector<float> samples;
    if (count <= 0) return samples;
    samples.reserve(size_t(count));
    // Each time is computed from the index rather than summed up, so rounding errors do not grow:
    // at 100 per second, sample 250 is taken at 2.5 s.
    for (int64_t i = 0; i < count; ++i) samples.push_back(amplitude(double(i) / rate));
    return samples;
}

MMCListener::Callbacks WaveformViewModel::midiCallbacks() {
    // Called on the MIDI thread: each event becomes one main-thread task that finds the model
    // only while it exists.
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    // Captured by reference beside the weak pointer, so posting an event never touches the model
    // from the MIDI thread. The executor therefore has to outlive the listener.
    MainExecutor& main = main_;
    auto onMain = [weak, &main](auto call) {
        main.post([weak, call = std::move(call)] {
            const auto alive = weak.lock();
            // Both tests are needed: the shared pointer may be gone, or still held with its
            // content set to null by the destructor.
            if (alive && *alive) call(**alive);
        });
    };
    MMCListener::Callbacks callbacks;
    callbacks.onLocate = [onMain](double seconds) {
        onMain([seconds](WaveformViewModel& model) { model.handleMMCLocate(seconds); });
    };
    callbacks.onRateUpdate = [onMain](double rate, double seconds, uint64_t hostNs) {
        // Copies the arrival time along with the rate and position, so time spent in the main
        // thread's queue does not shift the reading.
        onMain([=](WaveformViewModel& model) { model.handleMTCRateUpdate(rate, seconds, hostNs); });
    };
    callbacks.onWind = [onMain](int direction) {
        onMain([direction](WaveformViewModel& model) { model.handleMMCWind(direction); });
    };
    callbacks.onWindEnd = [onMain] {
        onMain([](WaveformViewModel& model) { model.stopMMCWind(); });
    };
    return callbacks;
}

// Checks in debug builds only; with NDEBUG defined the assert disappears.
void WaveformViewModel::assertMainThread() const { assert(main_.isMainThread()); }

// Returns a copy made under the lock, so the router stays alive for the caller even if
// setReelRouter replaces it meanwhile.
std::shared_ptr<ReelRouterPort> WaveformViewModel::reelRouter() const {
    std::lock_guard lock(reelRouterMutex_);
    return reelRouter_;
}

void WaveformViewModel::setReelRouter(std::shared_ptr<ReelRouterPort> router) {
    assertMainThread();
    // Before any render thread can reach it, so its first preview picture is already sized.
    if (router) {
        // Replays the sizes recorded so far, including those set while there was no router. A null
        // router is accepted and simply removes the current one.
        for (const auto& [label, size] : previewTargetSizes_)
            router->setPreviewTargetSize(label, size.first, size.second);
    }
    std::shared_ptr<ReelRouterPort> old;
    {
        std::lock_guard lock(reelRouterMutex_);
        old = std::move(reelRouter_);
        reelRouter_ = std::move(router);
    }
    // The old router (possibly its last holder) is let go outside the lock.
}

// The size is remembered first, so it also reaches a router that is installed later.
void WaveformViewModel::setPreviewTargetSize(const std::string& label, int64_t width,
                                             int64_t height) {
    assertMainThread();
    previewTargetSizes_[label] = {width, height};
    if (auto router = reelRouter()) router->setPreviewTargetSize(label, width, height);
}

void WaveformViewModel::clearPreviewTargetSize(const std::string& label) {
    assertMainThread();
    // Forgotten here too, or the next router would be given the size of a preview that is gone.
    previewTargetSizes_.erase(label);
    if (auto router = reelRouter()) router->clearPreviewTargetSize(label);
}

void WaveformViewModel::setPreviewShownHook(const std::string& label, PreviewShownHook hook) {
    assertMainThread();
    // An empty hook removes the label, so the map holds callable hooks only and its size is the
    // number of answers to wait for.
    if (hook) {
        previewShownHooks_[label] = std::move(hook);
    } else {
        previewShownHooks_.erase(label);
    }
}

// Calls done once the previews have answered: with two views the count goes 2, 1, 0 and the second
// answer finishes. If one stays silent, the guard finishes after kPreviewShownGuardNs. With no
// preview it runs at once, before this method returns.
void WaveformViewModel::afterPreviewsShowNextDraw(std::function<void()> done) {
    assertMainThread();
    if (previewShownHooks_.empty()) {
        done();
        return;
    }
    // Runs once: when the last view answers, or at the guard.
    struct Wait {
        std::function<void()> done;
        size_t left = 0;
        TaskHandle guard;
        void finish() {
            if (!done) return;
            guard.cancel();
            std::function<void()> run = std::move(done);
            // Emptied before the call, since a moved-from function has no defined content. An
            // answer that comes after the guard, or during run itself, then finds nothing left to
            // do.
            done = nullptr;
            run();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->done = std::move(done);
    // Set in full before the first hook runs: if the first of three answers at once, the count
    // drops to 2 instead of ending the wait early.
    wait->left = previewShownHooks_.size();
    wait->guard = main_.postAfter(kPreviewShownGuardNs, [wait] { wait->finish(); });
    // Copied: a hook may run its task at once, and the task may change the hooks.
    const std::map<std::string, PreviewShownHook> hooks = previewShownHooks_;
    for (const auto& [label, hook] : hooks) {
        hook([wait] {
            if (--wait->left == 0) wait->finish();
        });
    }
}

void WaveformViewModel::beginScrub() {
    assertMainThread();
    if (const auto router = reelRouter()) router->setScrubbing(true);
}

// Each step pauses the router at the given position as an external seek; without a router it does
// nothing.
void WaveformViewModel::scrubTo(double seconds) {
    assertMainThread();
    if (const auto router = reelRouter()) router->pause(seconds, ExternalSeek::yes);
}

void WaveformViewModel::endScrub(double lastScrubbedSeconds) {
    assertMainThread();
    if (const auto router = reelRouter()) {
        // Fetched again below, so the final pause goes to whichever router is current after this
        // call and is dropped if there is none.
        router->setScrubbing(false);
        // The settle goes to the router in place once scrub mode is left.
        if (const auto still = reelRouter()) still->pause(lastScrubbedSeconds, ExternalSeek::yes);
    }
}

// Has no main-thread check, as the router is read under its mutex. The result is empty when no
// router is set or when the router has no position.
std::optional<double> WaveformViewModel::sessionPositionAt(uint64_t hostNs) const {
    if (const auto router = reelRouter()) return router->currentPTPosition(hostNs);
    return std::nullopt;
}

void WaveformViewModel::sendClearWaveformCommand() {
    assertMainThread();
    // Cleared even with no plug-in to tell, so that a later connection does not re-seed the
    // waveforms that were just removed.
    learnedSegmentsMirror_.clear();
    if (!sendToPlugin) return;
    if (const auto line = PluginLine("clear_waveform").text()) sendToPlugin(*line);
}

}  // namespace qv
