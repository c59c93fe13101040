#pragma once

// One automatic Pro Tools set-up row of the Getting Started window: its state and what its
// three lines show. The button ("Configure automatically", the wand symbol or, while a run is
// under way, a progress indicator) is disabled while the row runs and only then; the hint line
// is always shown; the status line shows nothing before the first run and during a run, "Done.
// Pro Tools is configured." in green after a success and the error's sentence in red after a
// failure. What a click does is the owner's (`action`): the row only holds and shows its status.
// Where the system can never let this application drive the DAW, the row is made manual: in
// place of the button and its lines it says so in one sentence and lists the set-up's steps for
// doing it by hand, and a click does nothing.
// Thread: main.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv::ui {

// The state of one row. It leaves idle at the first run and never comes back to it.
struct MIDIConfigStatus {
    enum class Kind { idle, running, success, failure };

    Kind kind = Kind::idle;
    // The error's sentence; empty unless failure.
    QString message;

    static MIDIConfigStatus idle() { return {Kind::idle, {}}; }
    static MIDIConfigStatus running() { return {Kind::running, {}}; }
    static MIDIConfigStatus success() { return {Kind::success, {}}; }
    static MIDIConfigStatus failure(QString message) { return {Kind::failure, std::move(message)}; }

    bool operator==(const MIDIConfigStatus&) const = default;
};

class AutoConfigureRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Getting Started window's controller")
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY statusChanged)
    Q_PROPERTY(bool hasStatusLine READ hasStatusLine NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool automatic READ automatic CONSTANT)
    Q_PROPERTY(QString manualLine READ manualLine CONSTANT)
    Q_PROPERTY(QString manualSteps READ manualSteps NOTIFY manualStepsChanged)

public:
    static inline const QString kButtonTitle = QStringLiteral("Configure automatically");
    static inline const QString kHint = QStringLiteral(
        "Close any open Pro Tools setup window (Preferences, I/O Setup\u2026) first.");
    static inline const QString kSuccessLine = QStringLiteral("Done. Pro Tools is configured.");
    static inline const QString kManualLine = QStringLiteral(
        "Automatic set-up is not available on this system. To do it by hand:");

    // With `manualSteps` (one step a line) the row is manual and `action` is never called.
    explicit AutoConfigureRow(std::function<void()> action, QString manualSteps = {},
                              QObject* parent = nullptr)
        : QObject(parent), action_(std::move(action)), manualSteps_(std::move(manualSteps)) {}

    const MIDIConfigStatus& status() const { return status_; }
    void setStatus(MIDIConfigStatus status);

    bool running() const { return status_.kind == MIDIConfigStatus::Kind::running; }
    bool buttonEnabled() const { return !running(); }
    bool hasStatusLine() const;
    QString statusLine() const;
    QColor statusColor() const;
    QString buttonTitle() const { return kButtonTitle; }
    QString hint() const { return kHint; }
    bool automatic() const { return manualSteps_.isEmpty(); }
    QString manualLine() const { return automatic() ? QString() : kManualLine; }
    const QString& manualSteps() const { return manualSteps_; }
    // New words for a manual row's steps (the DAW got a name); an automatic row stays one.
    void setManualSteps(QString steps);

    // The button; nothing while the row runs (the button is disabled then) or in a manual row.
    Q_INVOKABLE void click();

signals:
    void statusChanged();
    void manualStepsChanged();

private:
    std::function<void()> action_;
    QString manualSteps_;  // empty for an automatic row
    MIDIConfigStatus status_;
};

}  // namespace qv::ui
