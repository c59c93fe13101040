#pragma once

// What the learn summary's body shows (QML `OverlaySummaryBody` binds to it) and what its
// controls do: the icon of a complete or a cut-short learn, the summary's size and subtitle width
// (OverlaySummaryState), and the Accessibility area, by priority: access granted, granted but
// working only after a relaunch ("Restart Quorvelle Pro"), the offer of access (the time the
// learn would have taken, "Grant Access", "Don't show this again"), or nothing. The title,
// subtitle, bar and tint come from LearningOverlayPresenter.
//
// Thread: main. The model, the state and the actions outlive it.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class OverlaySummaryState;

class OverlaySummaryPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the learning overlay's owner")
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    Q_PROPERTY(int summaryWidth READ summaryWidth NOTIFY changed)
    Q_PROPERTY(int summaryHeight READ summaryHeight NOTIFY changed)
    Q_PROPERTY(int subtitleWidth READ subtitleWidth NOTIFY changed)
    Q_PROPERTY(int subtitleHeight READ subtitleHeight NOTIFY changed)
    Q_PROPERTY(Area area READ area NOTIFY changed)
    // The offer's sentence; empty without a projected time.
    Q_PROPERTY(QString promotionSentence READ promotionSentence NOTIFY changed)
    Q_PROPERTY(bool promoSuppressed READ promoSuppressed NOTIFY changed)
    Q_PROPERTY(QString checkboxSymbol READ checkboxSymbol NOTIFY changed)
    Q_PROPERTY(QColor checkboxColor READ checkboxColor NOTIFY changed)

public:
    enum class Area { None, Granted, Relaunch, Promotion };
    Q_ENUM(Area)

    static constexpr const char* kRelaunchLabel = "accessibilité accordée";

    struct Actions {
        // The panel hidden and the summary cleared.
        std::function<void()> dismiss;
        // Restarts the application, naming the reason.
        std::function<void(const std::string& label)> relaunch;
    };

    OverlaySummaryPresenter(WaveformViewModel& model, OverlaySummaryState& state, Actions actions,
                            QObject* parent = nullptr);

    QString iconName() const;
    int summaryWidth() const;
    int summaryHeight() const;
    int subtitleWidth() const;
    int subtitleHeight() const;
    Area area() const;
    QString promotionSentence() const;
    bool promoSuppressed() const;
    QString checkboxSymbol() const;
    QColor checkboxColor() const;

    // "OK" and Return.
    Q_INVOKABLE void ok();
    Q_INVOKABLE void grantAccess();
    // "Don't show this again": the setting turned over.
    Q_INVOKABLE void toggleDontShowAgain();
    // "Restart Quorvelle Pro".
    Q_INVOKABLE void restart();

signals:
    void changed();

private:
    WaveformViewModel& model_;
    OverlaySummaryState& state_;
    Actions actions_;
};

}  // namespace qv::ui
