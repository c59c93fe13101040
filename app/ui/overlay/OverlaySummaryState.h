#pragma once

// The learn summary's one size decision, read by both the overlay panel (its frame) and the
// summary body (its layout), so the two always agree. Whether the summary offers Accessibility
// access is decided once, when a summary appears (a two-waveform learn that ran the slow way,
// unless the user turned the offer off), and holds until that summary goes: ticking "Don't show
// this again" on the summary keeps the offer, and its size, on screen. A new summary value while
// one is shown keeps the decision too. The larger size also holds while a grant confirmation is
// shown.
//
// Thread: main. The model outlives it.

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class OverlaySummaryState final : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kSummarySize{400, 214};
    static constexpr QSize kPromoSummarySize{460, 310};
    static constexpr int kSubtitleWidth = 340;
    static constexpr int kPromoSubtitleWidth = 400;
    static constexpr int kSubtitleHeight = 30;

    // Follows `model` from now on; a summary already held is decided at once.
    explicit OverlaySummaryState(WaveformViewModel& model, QObject* parent = nullptr);

    // The offer of Accessibility access: the decision frozen with the summary on screen, else
    // what the model's flags say now.
    bool showsAXPromo() const;
    // The offer, or a grant confirmation (access works, or works after a relaunch).
    bool usesPromoSize() const;
    // The size grows by what the subtitle needs beyond its two lines: a reason is shown whole,
    // since a cut one is a failure the user cannot act on.
    QSize summarySize() const;
    int subtitleWidth() const { return usesPromoSize() ? kPromoSubtitleWidth : kSubtitleWidth; }
    // The subtitle box's height: two lines' room (30), or all of the summary's reason when it
    // wraps to more at the subtitle width.
    int subtitleHeight() const;
    // The height that `text` wraps to at `width` in the subtitle's font (12 points).
    static int wrappedHeight(const QString& text, int width);
    // The decision held for the summary on screen; none while no summary is held.
    std::optional<bool> promoDecision() const { return promoDecided_; }

signals:
    // showsAXPromo or usesPromoSize may have changed.
    void changed();

private:
    bool liveAXPromo() const;
    void summaryChanged(bool present);

    WaveformViewModel& model_;
    std::optional<bool> promoDecided_;
};

}  // namespace qv::ui
