#pragma once

// The learning overlay's own colours. They repeat the values of the like-named ProTheme colours;
// the overlay keeps its copy so that its look does not move with the application's palette.
// QML reads them through the singleton `OverlayTheme` of the module Quorvelle.Ui.
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace qv::ui {

class OverlayTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor playheadRed READ playheadRed CONSTANT)

public:
    explicit OverlayTheme(QObject* parent = nullptr) : QObject(parent) {}

    // sRGB, opaque.
    static QColor bg() { return QColor::fromRgbF(0.063f, 0.071f, 0.086f); }
    static QColor textPrimary() { return QColor::fromRgbF(0.91f, 0.92f, 0.93f); }
    static QColor textSecondary() { return QColor::fromRgbF(0.6f, 0.63f, 0.67f); }
    static QColor accent() { return QColor::fromRgbF(0.255f, 0.412f, 0.882f); }
    static QColor green() { return QColor::fromRgbF(0.18f, 0.76f, 0.49f); }
    static QColor orange() { return QColor::fromRgbF(0.95f, 0.6f, 0.15f); }
    static QColor playheadRed() { return QColor::fromRgbF(1.0f, 0.18f, 0.18f); }
};

}  // namespace qv::ui
