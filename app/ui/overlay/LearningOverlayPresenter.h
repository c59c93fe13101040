#pragma once

// What the learning overlay shows (QML `LearningOverlayView` binds to it): the title and subtitle
// of the learn, the progress bar's form and widths, the summary tint, and the "Did you know?"
// card's fact, caption and fade. It follows the model's learn state (summary, batch, the current
// reel's fraction, the reels) and runs the fact rotation while the in-progress body is on screen.
// The summary body (a later view) reuses the title, subtitle, bar and tint.
//
// Thread: main (the MainExecutor). The model, the executor and the rotator outlive it.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

#include "app/model/WaveformViewModel.h"
#include "app/ui/overlay/FactRotation.h"
#include "app/ui/overlay/FilmFact.h"

namespace qv::ui {

class FilmFactRotator;

class LearningOverlayPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the learning overlay's owner")
    Q_PROPERTY(bool summaryShown READ summaryShown NOTIFY learnStateChanged)
    Q_PROPERTY(QString title READ title NOTIFY learnStateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY learnStateChanged)
    // The bar's form: the sweeping bar, or a track with the span and fill below.
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY learnStateChanged)
    // Whether changes of the fill animate (the batch's bar).
    Q_PROPERTY(bool fillAnimated READ fillAnimated NOTIFY learnStateChanged)
    Q_PROPERTY(qreal barWidth READ barWidth NOTIFY learnStateChanged)
    Q_PROPERTY(qreal barHeight READ barHeight CONSTANT)
    Q_PROPERTY(QString stopHint READ stopHint CONSTANT)
    Q_PROPERTY(qreal fillWidth READ fillWidth NOTIFY learnStateChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY learnStateChanged)
    Q_PROPERTY(bool spanVisible READ spanVisible NOTIFY learnStateChanged)
    Q_PROPERTY(qreal spanWidth READ spanWidth NOTIFY learnStateChanged)
    Q_PROPERTY(QColor summaryTint READ summaryTint NOTIFY learnStateChanged)
    Q_PROPERTY(int fillAnimationMs READ fillAnimationMs CONSTANT)
    Q_PROPERTY(QList<qreal> fillAnimationCurve READ fillAnimationCurve CONSTANT)
    Q_PROPERTY(bool hasFact READ hasFact NOTIFY factChanged)
    Q_PROPERTY(QString factText READ factText NOTIFY factChanged)
    Q_PROPERTY(QString factCaption READ factCaption NOTIFY factChanged)
    // The card's target opacity; the view animates to it over factFadeMs on factFadeCurve
    // (these two change first).
    Q_PROPERTY(qreal factOpacity READ factOpacity NOTIFY factOpacityChanged)
    Q_PROPERTY(int factFadeMs READ factFadeMs NOTIFY factFadeChanged)
    Q_PROPERTY(QList<qreal> factFadeCurve READ factFadeCurve NOTIFY factFadeChanged)

public:
    // The progress bar: the summary's 300-pt bar, the batch's 620-pt bar, or the sweeping bar
    // while the plug-in scans without a batch.
    enum class BarForm { summary, batch, indeterminate };

    // The model's values that the overlay shows.
    struct LearnState {
        std::optional<WaveformViewModel::LearnSummary> summary;
        std::optional<WaveformViewModel::BatchLearn> batch;
        std::optional<double> reelFraction;
        std::string batchReelName;  // the first of the model's reels with the batch's reel id

        static LearnState of(const WaveformViewModel& model);
    };

    static constexpr qreal kSummaryBarWidth = 300;
    static constexpr qreal kBatchBarWidth = 620;
    static constexpr qreal kBarHeight = 5;
    static constexpr int kFillAnimationMs = 250;

    LearningOverlayPresenter(MainExecutor& main, FilmFactRotator& rotator,
                             QObject* parent = nullptr);
    ~LearningOverlayPresenter() override;

    // Follows `model` from now on (its current state at once).
    void follow(WaveformViewModel& model);
    // Sets the state shown, for an owner without a model (pictures of the view).
    void setLearnState(LearnState state);
    const LearnState& learnState() const { return state_; }

    bool summaryShown() const { return state_.summary.has_value(); }
    QString title() const;
    QString subtitle() const;
    BarForm barForm() const;
    bool indeterminate() const { return barForm() == BarForm::indeterminate; }
    bool fillAnimated() const { return barForm() == BarForm::batch; }
    qreal barWidth() const;
    qreal barHeight() const { return kBarHeight; }
    // The line under a running learn: how to stop it, in the words of this system.
    static QString stopHintText();
    QString stopHint() const { return stopHintText(); }
    qreal fillWidth() const;
    QColor fillColor() const;
    bool spanVisible() const;
    qreal spanWidth() const;
    QColor summaryTint() const;
    int fillAnimationMs() const { return kFillAnimationMs; }
    QList<qreal> fillAnimationCurve() const;

    bool hasFact() const { return fact_.has_value(); }
    const std::optional<FilmFact>& fact() const { return fact_; }
    QString factText() const;
    QString factCaption() const;
    qreal factOpacity() const { return factOpacity_; }
    int factFadeMs() const { return factFadeMs_; }
    QList<qreal> factFadeCurve() const { return factFadeCurve_; }
    bool rotationRunning() const { return rotation_.running(); }

    // The in-progress body came on screen (a fresh rotation, cancelling a running one) or left
    // it (the rotation ends; the fact and its opacity stay).
    Q_INVOKABLE void setLearningBodyShown(bool shown);

signals:
    void learnStateChanged();
    void factChanged();
    void factOpacityChanged();
    void factFadeChanged();

private:
    void applyFade(const FactRotation::Fade& fade);

    LearnState state_;
    std::optional<FilmFact> fact_;
    qreal factOpacity_ = 0;
    int factFadeMs_ = 0;
    QList<qreal> factFadeCurve_;
    FactRotation rotation_;
};

}  // namespace qv::ui
