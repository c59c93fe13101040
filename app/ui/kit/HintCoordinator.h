#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

#include "engine/base/MainExecutor.h"

class QJSEngine;
class QQmlEngine;

namespace qv::ui {

// The process's hover hints: when a hint shows (350 ms of hover, or at once right after another
// visible hint was left), the one hint drawn on a hint layer, and the dismissal of every hint.
// The application makes one and hands it to QML as the singleton `HintCoordinator`; tests make
// their own on a ManualExecutor.
//
// Thread: main (the MainExecutor) only.
class HintCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The hint drawn on a layer; activeLayer is 0 when there is none.
    Q_PROPERTY(int activeLayer READ activeLayer NOTIFY activeChanged)
    Q_PROPERTY(QString activeText READ activeText NOTIFY activeChanged)
    Q_PROPERTY(QRectF activeAnchor READ activeAnchor NOTIFY activeChanged)

public:
    struct ActiveHint {
        uint64_t owner = 0;
        int layer = 0;
        QString text;
        QRectF anchor;
        bool operator==(const ActiveHint&) const = default;
    };

    static constexpr int64_t kShowDelayNs = 350'000'000;
    static constexpr int64_t kImmediateWindowNs = 1'200'000'000;

    explicit HintCoordinator(MainExecutor& main, QObject* parent = nullptr);

    // QML's instance: the one given to the UiEngine of `engine`.
    static HintCoordinator* create(QQmlEngine* engine, QJSEngine* jsEngine);

    const std::optional<ActiveHint>& active() const { return active_; }
    std::optional<int64_t> lastHiddenAt() const { return lastHiddenAt_; }
    int activeLayer() const { return active_ ? active_->layer : 0; }
    QString activeText() const { return active_ ? active_->text : QString(); }
    QRectF activeAnchor() const { return active_ ? active_->anchor : QRectF(); }

    // A fresh identifier for a hint layer (never 0).
    Q_INVOKABLE int newLayerId() { return ++lastLayerId_; }
    // The bubble of a hint with this text and anchor, in a layer or container `containerWidth`
    // wide, in window content coordinates.
    Q_INVOKABLE QRectF bubbleFrame(const QString& text, const QRectF& anchor,
                                   double containerWidth) const;

    // Hides the active hint if `owner` shows it; lastHiddenAt stays.
    void hide(uint64_t owner);
    // Clears lastHiddenAt, hides every hint, cancels every pending show (dismissHints()).
    Q_INVOKABLE void dismissAll();
    // Every hint in the process hides and drops its pending show.
    void postDismissHints() { emit dismissHints(); }

    // Used by the hints themselves.
    void present(const ActiveHint& hint);
    void noteVisibleHintLeft() { lastHiddenAt_ = main_.now(); }
    bool showsImmediately() const;
    uint64_t newOwnerId() { return ++lastOwnerId_; }
    MainExecutor& executor() const { return main_; }

signals:
    void activeChanged();
    void dismissHints();

private:
    void setActive(std::optional<ActiveHint> hint);

    MainExecutor& main_;
    std::optional<int64_t> lastHiddenAt_;
    std::optional<ActiveHint> active_;
    uint64_t lastOwnerId_ = 0;
    int lastLayerId_ = 0;
};

}  // namespace qv::ui
