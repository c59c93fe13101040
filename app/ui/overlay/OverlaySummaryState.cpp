/*
 * Works out the summary's size from the model's summary and flags. The arrival of a summary
 * freezes the offer in promoDecided_, and its departure clears it. The other values follow in a
 * chain: the offer or a grant flag picks the base size and the subtitle width, that width sets the
 * wrapped height of the reason, and that height extends the base size.
 */
#include "app/ui/overlay/OverlaySummaryState.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/model/Observe.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

OverlaySummaryState::OverlaySummaryState(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    using Model = WaveformViewModel;
    observe(&model_, &Model::learnSummaryChanged, this,
            [this](const std::optional<Model::LearnSummary>& summary) {
                // The decision has to be settled before changed() goes out, since listeners read
                // the offer and the sizes in answer to that signal.
                summaryChanged(summary.has_value());
                // A new reason may need another height.
                emit changed();
            });
    const auto flagChanged = [this](bool) { emit changed(); };
    connect(&model_, &Model::learnSlowDualNoAXChanged, this, flagChanged);
    connect(&model_, &Model::axPromoSuppressedChanged, this, flagChanged);
    connect(&model_, &Model::axAccessJustGrantedChanged, this, flagChanged);
    connect(&model_, &Model::axGrantedNeedsRelaunchChanged, this, flagChanged);
}

bool OverlaySummaryState::liveAXPromo() const {
    return model_.learnSlowDualNoAX() && !model_.axPromoSuppressed();
}

bool OverlaySummaryState::showsAXPromo() const {
    // Tests whether a decision is held, not its value: a held false keeps the offer away even if
    // the live flags turn true later.
    return promoDecided_ ? *promoDecided_ : liveAXPromo();
}

bool OverlaySummaryState::usesPromoSize() const {
    return showsAXPromo() || model_.axAccessJustGranted() || model_.axGrantedNeedsRelaunch();
}

QSize OverlaySummaryState::summarySize() const {
    const QSize base = usesPromoSize() ? kPromoSummarySize : kSummarySize;
    // A reason that wraps to 48 at the smaller width gives 400 by 214 + (48 - 30) = 232. Without a
    // reason the difference is 0 and the base size stands.
    return base + QSize(0, subtitleHeight() - kSubtitleHeight);
}

int OverlaySummaryState::subtitleHeight() const {
    // The subtitle is the reason whenever there is one; its other forms are short.
    const auto& summary = model_.learnSummary();
    if (!summary || summary->reason.empty()) return kSubtitleHeight;
    return std::max(kSubtitleHeight,
                    wrappedHeight(QString::fromStdString(summary->reason), subtitleWidth()));
}

int OverlaySummaryState::wrappedHeight(const QString& text, int width) {
    // Laid out as the view's wrapped text is, line by line.
    QTextLayout layout(text, ProTheme().font(12));
    QTextOption option;
    // A word longer than the line, such as a file path, is broken inside instead of running past
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read and the next line is created, because it
        // decides how much text this line takes.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    // Rounded up so that the last line is not cut: 44.2 becomes 45.
    return int(std::ceil(height));
}

void OverlaySummaryState::summaryChanged(bool present) {
    // Only the arrival of a summary decides; a summary replacing another keeps the decision.
    if (present == promoDecided_.has_value()) return;
    // A decision of false is stored as well, so has_value() tells whether a summary is held, which
    // the test above relies on.
    promoDecided_ = present ? std::optional<bool>(liveAXPromo()) : std::nullopt;
}

}  // namespace qv::ui
