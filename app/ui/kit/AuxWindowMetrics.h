#pragma once

// The content height that the two auxiliary windows (settings and Getting Started) share: the
// settings view writes its measured height, the Getting Started view and the shell follow it.
// One per process: the application makes it and hands it to UiEngine, which gives it to QML as
// the singleton `AuxWindowMetrics` (tests make their own).
// Thread: main.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qv::ui {

class AuxWindowMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Points; every write notifies, also an unchanged value (a published property).
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY heightChanged)

public:
    static constexpr qreal kInitialHeight = 655;

    // No default argument: a type QML can construct by default is made anew as the singleton,
    // and its create() factory, which hands QML this process's instance, would never run.
    explicit AuxWindowMetrics(QObject* parent) : QObject(parent) {}

    qreal height() const { return height_; }
    void setHeight(qreal height) {
        height_ = height;
        emit heightChanged(height_);
    }

    // QML's instance: the one given to the UiEngine of `engine`.
    static AuxWindowMetrics* create(QQmlEngine* engine, QJSEngine* jsEngine);

signals:
    void heightChanged(qreal height);

private:
    qreal height_ = kInitialHeight;
};

}  // namespace qv::ui
