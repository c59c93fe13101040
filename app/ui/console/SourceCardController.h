#pragma once

// Behind the console's source card (SourceCards.qml): the single-reel card while fewer than two
// reels are placed (the load button, the loaded reel's name or "No source", the first reel's
// remove button and the loaded reel's characteristic rows), one card per reel from two reels on
// (ReelCardsModel: name, start, fold state from the shared expandedReelIds, learn hint and
// rows) with "Add reel…", and the offline card (OfflineReelsModel) below them while the model
// has offline reels. Every text, colour and flag is computed here from the model's reels,
// loaded reel, offline reels, edit origin and learn state and the console's timecode
// convention, focus and folds; the buttons reach the reel flows, the model's learn and the
// model's list of unresolved reels.
//
// The learn buttons are disabled while a reel is being learned and while a learn is being
// prepared, so a second click cannot start a second learn.
//
// Thread: main. The model, the console's shared state and the reel flows outlive it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <string>

#include "app/ui/console/OfflineReelsModel.h"
#include "app/ui/console/ReelCardsModel.h"
#include "engine/Reel.h"

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class ConsoleSharedState;
class ReelFlowsPort;

class SourceCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the console's shared state and reel flows")

    // Two reels or more: the multi-reel cards instead of the single-reel card.
    Q_PROPERTY(bool multiReel READ multiReel NOTIFY changed)
    // ---- Single-reel card ----
    Q_PROPERTY(QString loadLabel READ loadLabel CONSTANT)
    Q_PROPERTY(bool showDivider READ showDivider NOTIFY changed)
    Q_PROPERTY(QString loadedName READ loadedName NOTIFY changed)
    Q_PROPERTY(bool showRemoveFirst READ showRemoveFirst NOTIFY changed)
    Q_PROPERTY(bool showDetails READ showDetails NOTIFY changed)
    Q_PROPERTY(QVariantMap singleDetails READ singleDetails NOTIFY changed)
    // ---- Shared by the cards ----
    Q_PROPERTY(QString removeHint READ removeHint CONSTANT)
    Q_PROPERTY(QString editLabel READ editLabel CONSTANT)
    // ---- Multi-reel cards ----
    Q_PROPERTY(qv::ui::ReelCardsModel* reelCards READ reelCards CONSTANT)
    Q_PROPERTY(bool learnEnabled READ learnEnabled NOTIFY changed)
    Q_PROPERTY(QString addReelLabel READ addReelLabel CONSTANT)
    // ---- Offline card ----
    Q_PROPERTY(bool showOffline READ showOffline NOTIFY changed)
    Q_PROPERTY(QString offlineTitle READ offlineTitle NOTIFY changed)
    Q_PROPERTY(QString offlineExplanation READ offlineExplanation CONSTANT)
    Q_PROPERTY(QString relinkLabel READ relinkLabel CONSTANT)
    Q_PROPERTY(QString removeOfflineHint READ removeOfflineHint CONSTANT)
    Q_PROPERTY(qv::ui::OfflineReelsModel* offlineReels READ offlineReels CONSTANT)

public:
    SourceCardController(WaveformViewModel& model, ConsoleSharedState& state, ReelFlowsPort& flows,
                         QObject* parent = nullptr);

    bool multiReel() const;
    static inline const QString kLoadLabel = QStringLiteral("Load video(s)\u2026");
    QString loadLabel() const { return kLoadLabel; }
    bool showDivider() const;
    QString loadedName() const;
    bool showRemoveFirst() const;
    bool showDetails() const;
    QVariantMap singleDetails() const;
    QString removeHint() const { return QStringLiteral("Remove this video"); }
    QString editLabel() const { return QStringLiteral("Edit\u2026"); }

    ReelCardsModel* reelCards() const { return reelCards_; }
    bool learnEnabled() const;
    QString addReelLabel() const { return QStringLiteral("Add reel\u2026"); }

    bool showOffline() const { return offlineReels_->rowCount() > 0; }
    QString offlineTitle() const;
    QString offlineExplanation() const;
    QString relinkLabel() const { return QStringLiteral("Relink\u2026"); }
    QString removeOfflineHint() const {
        return QStringLiteral("Remove this reel from the session");
    }
    OfflineReelsModel* offlineReels() const { return offlineReels_; }

    // The reel's start as the cards show it: with the edit origin, in the console's convention.
    QString startText(double startSeconds) const;
    static QString reasonText(int reason, const std::string& detail = {});

    // ---- Actions ----
    // "Load video(s)…" and "Add reel…".
    Q_INVOKABLE void loadVideo();
    // The single-reel card's remove button: the first placed reel.
    Q_INVOKABLE void removeFirstReel();
    // The single-reel card's "Edit…": the console's focused reel; nothing without one.
    Q_INVOKABLE void editFocusedStart();
    // A reel card's buttons, by the reel's id (as text).
    Q_INVOKABLE void removeReel(const QString& reelId);
    Q_INVOKABLE void editStart(const QString& reelId);
    Q_INVOKABLE void toggleFold(const QString& reelId);
    // Learns that reel alone; nothing while the learn buttons are disabled.
    Q_INVOKABLE void learnReel(const QString& reelId);
    // The offline card.
    Q_INVOKABLE void relink();
    Q_INVOKABLE void removeOffline(const QString& path);

signals:
    void changed();

private:
    WaveformViewModel& model() const { return model_; }
    std::optional<Reel> reelWithId(const QString& reelId) const;
    void refresh();

    WaveformViewModel& model_;
    ConsoleSharedState& state_;
    ReelFlowsPort& flows_;
    ReelCardsModel* reelCards_;
    OfflineReelsModel* offlineReels_;
};

}  // namespace qv::ui
