#include "app/ui/overlay/OverlaySummaryState.h"

#include "app/model/Observe.h"
#include "app/model/WaveformViewModel.h"

namespace qv::ui {

OverlaySummaryState::OverlaySummaryState(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    using Model = WaveformViewModel;
    observe(&model_, &Model::learnSummaryChanged, this,
            [this](const std::optional<Model::LearnSummary>& summary) {
                summaryChanged(summary.has_value());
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
    return promoDecided_ ? *promoDecided_ : liveAXPromo();
}

bool OverlaySummaryState::usesPromoSize() const {
    return showsAXPromo() || model_.axAccessJustGranted() || model_.axGrantedNeedsRelaunch();
}

void OverlaySummaryState::summaryChanged(bool present) {
    // Only the arrival of a summary decides; a summary replacing another keeps the decision.
    if (present == promoDecided_.has_value()) return;
    promoDecided_ = present ? std::optional<bool>(liveAXPromo()) : std::nullopt;
    emit changed();
}

}  // namespace qv::ui
