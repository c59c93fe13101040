/*
 * Turns the model's learn state and the current film fact into the texts, widths and colours that
 * the view binds to. follow() takes a fresh LearnState on each connected model signal and replaces
 * state_ as a whole; the getters compute from that copy, and a held summary takes precedence over
 * a batch. The fact card runs separately: setLearningBodyShown() starts and cancels the rotation,
 * whose callbacks store the fact and the fade.
 */
#include "app/ui/overlay/LearningOverlayPresenter.h"

#include <algorithm>
#include <utility>

#include "app/model/SystemWording.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/OverlayTheme.h"

namespace qv::ui {

namespace {
QString number(int64_t value) { return QString::number(value); }
}  // namespace

LearningOverlayPresenter::LearnState LearningOverlayPresenter::LearnState::of(
    const WaveformViewModel& model) {
    LearnState state{model.learnSummary(), model.batchLearn(), model.learnReelFraction(), {}};
    if (state.batch) {
        const auto& reels = model.reels();
        const auto reel = std::find_if(reels.begin(), reels.end(),
                                       [&](const Reel& r) { return r.id == state.batch->reelId; });
        // A batch whose reel is not in the list keeps an empty name, and the subtitle is then
        // empty.
        if (reel != reels.end()) state.batchReelName = reel->name;
    }
    return state;
}

// rotation_ is declared last, so the members its callbacks write are constructed before it and
// destroyed after it.
LearningOverlayPresenter::LearningOverlayPresenter(MainExecutor& main, FilmFactRotator& rotator,
                                                   QObject* parent)
    : QObject(parent),
      rotation_(
          main, rotator,
          FactRotation::Listener{[this](const FilmFact& fact) {
                                     fact_ = fact;
                                     emit factChanged();
                                 },
                                 [this](const FactRotation::Fade& fade) { applyFade(fade); }}) {}

LearningOverlayPresenter::~LearningOverlayPresenter() = default;

void LearningOverlayPresenter::follow(WaveformViewModel& model) {
    auto refresh = [this, &model] { setLearnState(LearnState::of(model)); };
    connect(&model, &WaveformViewModel::learnSummaryChanged, this, refresh);
    connect(&model, &WaveformViewModel::batchLearnChanged, this, refresh);
    connect(&model, &WaveformViewModel::learnReelFractionChanged, this, refresh);
    // The reels are followed too because the batch holds just a reel id; its name is looked up
    // again when the list changes.
    connect(&model, &WaveformViewModel::reelsChanged, this, refresh);
    refresh();
}

void LearningOverlayPresenter::setLearnState(LearnState state) {
    state_ = std::move(state);
    emit learnStateChanged();
}

QString LearningOverlayPresenter::title() const {
    if (const auto& s = state_.summary) {
        // A summary with done 3 and total 5 reads "Stopped after 3 of 5 reels", 3 of 3 reads "3
        // reels learned", and 1 of 1 reads "Waveform learned".
        if (s->done != s->total)
            return "Stopped after " + number(s->done) + " of " + number(s->total) + " reels";
        if (s->done < 2) return QStringLiteral("Waveform learned");
        return number(s->done) + " reels learned";
    }
    // A batch of one reel is titled like a learn without a batch.
    if (state_.batch && state_.batch->total >= 2)
        return "Learning reel " + number(state_.batch->index) + "/" + number(state_.batch->total);
    return QStringLiteral("Learning waveform");
}

QString LearningOverlayPresenter::subtitle() const {
    if (const auto& s = state_.summary) {
        // A complete learn shows its reason even if that is empty; the fixed sentence is for a
        // stopped learn that gives none.
        if (s->done == s->total || !s->reason.empty()) return QString::fromStdString(s->reason);
        return QStringLiteral("The remaining reels were not scanned");
    }
    return QString::fromStdString(state_.batchReelName);
}

LearningOverlayPresenter::BarForm LearningOverlayPresenter::barForm() const {
    if (state_.summary) return BarForm::summary;
    if (state_.batch) return BarForm::batch;
    return BarForm::indeterminate;
}

qreal LearningOverlayPresenter::barWidth() const {
    return barForm() == BarForm::summary ? kSummaryBarWidth : kBatchBarWidth;
}

qreal LearningOverlayPresenter::fillWidth() const {
    // The max() keeps a total of 0 from dividing by zero. With 3 of 5 done the fill is 300 × 3 / 5
    // = 180.
    if (const auto& s = state_.summary) return kSummaryBarWidth * s->done / std::max(s->total, 1);
    if (const auto& b = state_.batch) {
        // The index counts from 1, so index - 1 reels are complete. Reel 2 of 4 at fraction 0.5
        // gives (0.5 + 1) / 4 = 0.375, a fill of 232.5; without a fraction the reel counts as not
        // begun, and the fill is 155.
        const double f = (state_.reelFraction.value_or(0.0) + (b->index - 1)) / b->total;
        return kBatchBarWidth * f;
    }
    return 0;
}

QColor LearningOverlayPresenter::fillColor() const {
    return barForm() == BarForm::summary ? summaryTint() : OverlayTheme::accent();
}

bool LearningOverlayPresenter::spanVisible() const {
    return !state_.summary && state_.batch && state_.batch->total >= 2;
}

qreal LearningOverlayPresenter::spanWidth() const {
    if (!spanVisible()) return 0;
    // Reaches to the end of the current reel's share: 620 × 2 / 4 = 310 for reel 2 of 4, which the
    // fill reaches when that reel's fraction is 1.
    return kBatchBarWidth * state_.batch->index / state_.batch->total;
}

QColor LearningOverlayPresenter::summaryTint() const {
    // Green stands for a learn with all its reels done, orange for a stopped one; the accent is
    // the value while no summary is held.
    if (const auto& s = state_.summary)
        return s->done == s->total ? OverlayTheme::green() : OverlayTheme::orange();
    return OverlayTheme::accent();
}

QList<qreal> LearningOverlayPresenter::fillAnimationCurve() const { return ProTheme::easeOut(); }

QString LearningOverlayPresenter::factText() const {
    return fact_ ? QString::fromStdString(fact_->text) : QString();
}

QString LearningOverlayPresenter::factCaption() const {
    if (!fact_) return {};
    QString caption = QString::fromStdString(fact_->film);
    if (fact_->year) caption += " (" + number(*fact_->year) + ")";
    return caption;
}

void LearningOverlayPresenter::setLearningBodyShown(bool shown) {
    if (shown)
        rotation_.start();
    else
        rotation_.cancel();
}

void LearningOverlayPresenter::applyFade(const FactRotation::Fade& fade) {
    // The duration and curve first, so that the view's animation of the opacity takes them.
    factFadeMs_ = static_cast<int>(fade.durationNs / 1'000'000);
    factFadeCurve_ =
        fade.curve == FactRotation::Curve::easeIn ? ProTheme::easeIn() : ProTheme::easeOut();
    emit factFadeChanged();
    factOpacity_ = fade.opacity;
    emit factOpacityChanged();
}

QString LearningOverlayPresenter::stopHintText() {
    return QString::fromStdString(SystemWording::current().stopBounceHint());
}

}  // namespace qv::ui
