/*
 * Words the footer's two labels from the playing flag and the model's card health, and runs the
 * poll that renews that health. A pass writes what the card manager reports into the model, and
 * the genlock label reads it back from there once the model signals a change. Passes form a chain,
 * each posting the next, until stopPolling ends it.
 */
#include "app/ui/console/FooterPresenter.h"

#include <string>

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/CardStatus.h"
#include "app/ui/console/LiveTimecode.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

FooterPresenter::FooterPresenter(WaveformViewModel& model, LiveTimecode* timecode,
                                 QObject* parent)
    : QObject(parent), model_(model), timecode_(timecode) {
    connect(&model, &WaveformViewModel::deckLinkHealthChanged, this,
            &FooterPresenter::genlockChanged);
    // statusName joins both labels, so a change of either renews it.
    connect(this, &FooterPresenter::outputChanged, this, &FooterPresenter::statusNameChanged);
    connect(this, &FooterPresenter::genlockChanged, this, &FooterPresenter::statusNameChanged);
}

QString FooterPresenter::statusName() const {
    return QStringLiteral("%1, %2").arg(outputText(), genlockText());
}

// The posted task holds a bare this, so it must not run once the object is gone.
FooterPresenter::~FooterPresenter() { next_.cancel(); }

// The DAW's transport as the video follows it. Its words name the transport, not "output": the
// card's state beside it ("Output not started") is about another output altogether.
FooterPresenter::Label FooterPresenter::outputLabelFor(bool playing) {
    if (playing) return {QStringLiteral("play.fill"), QStringLiteral("Playing"), ProTheme::green()};
    return {QStringLiteral("pause.fill"), QStringLiteral("Stopped"), ProTheme::textSecondary()};
}

QString FooterPresenter::genlockTextFor(const std::optional<CardHealth>& health) {
    if (!health) return QStringLiteral("Output not started");
    // Failures count only while the card runs: with 5 of them a stopped card says "Output
    // stopped", a running one "Genlock unstable (5 drops)".
    if (!health->running) return QStringLiteral("Output stopped");
    if (health->scheduleFailures == 0) return QStringLiteral("Genlock locked");
    return QStringLiteral("Genlock unstable (%1 drops)")
        .arg(QString::fromStdString(std::to_string(health->scheduleFailures)));
}

void FooterPresenter::setPlaying(bool playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    emit outputChanged();
}

QString FooterPresenter::genlockText() const { return genlockTextFor(model_.deckLinkHealth()); }

QColor FooterPresenter::genlockColor() const {
    return qv::ui::genlockColor(model_.deckLinkHealth());
}

void FooterPresenter::startPolling() {
    // A second start would begin a second chain, and next_ could cancel only one of the two.
    if (polling_) return;
    polling_ = true;
    pass();
}

void FooterPresenter::stopPolling() {
    // Clearing the flag matters besides the cancel: a stop from within pass() comes before the
    // next task is posted.
    polling_ = false;
    next_.cancel();
    next_ = {};
}

void FooterPresenter::pass() {
    if (!polling_) return;
    model_.setDeckLinkHealth(model_.deckLinkManager().pollHealth());
    // The write above may have ended the poll (an observer took the footer away).
    if (!polling_) return;
    next_ = model_.mainExecutor().postAfter(kPollPeriodNs, [this] { pass(); });
}

}  // namespace qv::ui
