#pragma once

// The QML engine of the application's views (and of the UI tests and tools/ui-snap): it imports
// the module Quorvelle.Ui from the resources, registers the process-wide objects as singleton
// instances, checks that the UI fonts resolve, and keeps every QML warning (also printed as a
// log line) so that a test can fail on them.
// Thread: main. The process-wide objects belong to the caller and must outlive the engine.

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QQmlEngine;

namespace qv::ui {

class AuxWindowMetrics;
class HintCoordinator;

class UiEngine : public QObject {
    Q_OBJECT

public:
    // The objects that every view shares; the application (or a test) makes them.
    struct Singletons {
        AuxWindowMetrics* auxWindowMetrics = nullptr;
        HintCoordinator* hintCoordinator = nullptr;
    };

    explicit UiEngine(const Singletons& singletons, QObject* parent = nullptr);
    ~UiEngine() override;

    QQmlEngine& qml() const { return *engine_; }

    // The resource URL of a view or control of the module: "ProCard" ->
    // qrc:/Quorvelle/Ui/ProCard.qml, whichever folder of app/ui the file lives in.
    static QUrl viewUrl(const QString& name);

    // The process-wide objects given to the UiEngine that made `engine` (none for another
    // engine); the singletons' factories read them.
    static Singletons singletonsOf(const QQmlEngine* engine);

    // The font families of the theme that do not resolve to themselves (a missing font
    // package), empty when all are there. Needs a QGuiApplication.
    static QStringList missingFonts();

    // Every QML warning since construction or the last clear, one line each.
    const QStringList& warnings() const { return warnings_; }
    void clearWarnings() { warnings_.clear(); }

signals:
    void warningReported(const QString& line);

private:
    Singletons singletons_;
    std::unique_ptr<QQmlEngine> engine_;
    QStringList warnings_;
};

}  // namespace qv::ui
