#include "app/shell/ColorPanel.h"

#include <QColorDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "app/model/SrgbColor.h"

namespace qv {
namespace {

SrgbColor modelColor(const WaveformViewModel& model, WaveformViewModel::ColorTarget target) {
    switch (target) {
    case WaveformViewModel::ColorTarget::waveform: return model.waveformColor();
    case WaveformViewModel::ColorTarget::waveform2: return model.waveform2Color();
    case WaveformViewModel::ColorTarget::playhead: return model.playheadColor();
    }
    return {};
}

void setModelColor(WaveformViewModel& model, WaveformViewModel::ColorTarget target,
                   const SrgbColor& color) {
    switch (target) {
    case WaveformViewModel::ColorTarget::waveform: model.setWaveformColor(color); break;
    case WaveformViewModel::ColorTarget::waveform2: model.setWaveform2Color(color); break;
    case WaveformViewModel::ColorTarget::playhead: model.setPlayheadColor(color); break;
    }
}

}  // namespace

ColorPanel::ColorPanel(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {}

ColorPanel::~ColorPanel() { endObservations(); }

void ColorPanel::setConsoleWindow(QWindow* console) {
    if (console_) disconnect(console_, nullptr, this, nullptr);
    console_ = console;
    if (!console) return;
    // The panel stays beside the console as the console moves.
    const auto follow = [this] {
        if (isVisible()) positionColorPanel();
    };
    connect(console, &QWindow::xChanged, this, follow);
    connect(console, &QWindow::yChanged, this, follow);
}

bool ColorPanel::isVisible() const { return dialog_ && dialog_->isVisible(); }

void ColorPanel::show(WaveformViewModel::ColorTarget target) {
    if (!dialog_) {
        dialog_ = std::make_unique<QColorDialog>();
        // Qt's own dialog, so that the placement below applies; no buttons: a pick is stored
        // as it is made, and the window's close button ends the editing.
        dialog_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        dialog_->setWindowTitle(QStringLiteral("Colors"));
        dialog_->setModal(false);
    }
    // Transient for the console, so that the window manager keeps it with the window it was
    // opened from (without it Qt names a hidden window of its own).
    dialog_->winId();
    if (dialog_->windowHandle() && console_) dialog_->windowHandle()->setTransientParent(console_);
    endObservations();
    const SrgbColor current = modelColor(model_, target);
    dialog_->setCurrentColor(
        QColor::fromRgbF(float(current.red), float(current.green), float(current.blue)));
    positionColorPanel();
    dialog_->show();
    // A first show gives the dialog its size only now: placed again with it. The window
    // manager's frame comes later still: placed once more when the window is first exposed.
    positionColorPanel();
    framed_ = false;
    if (QWindow* handle = dialog_->windowHandle()) handle->installEventFilter(this);
    dialog_->raise();
    dialog_->activateWindow();

    // New values only: the colour set above is not a pick.
    colorObservation_ = connect(dialog_.get(), &QColorDialog::currentColorChanged, this,
                                [this, target](const QColor& color) {
                                    if (color.isValid()) colorPicked(target, color);
                                });
    dialog_->installEventFilter(this);
    watchingVisibility_ = true;
}

void ColorPanel::colorPicked(WaveformViewModel::ColorTarget target, const QColor& color) {
    const SrgbColor opaque{color.redF(), color.greenF(), color.blueF(), 1.0};
    // The pick belongs to the target it was made for, even when another target is current by
    // the time it is stored.
    QMetaObject::invokeMethod(
        this,
        [this, target, opaque] {
            if (!model_.activeColorTarget()) return;
            setModelColor(model_, target, opaque);
        },
        Qt::QueuedConnection);
}

bool ColorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (dialog_ && watched == dialog_->windowHandle() && event->type() == QEvent::Expose &&
        dialog_->windowHandle()->isExposed() && !std::exchange(framed_, true)) {
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &ColorPanel::positionColorPanel, Qt::QueuedConnection);
    }
    if (watchingVisibility_ && watched == dialog_.get() && event->type() == QEvent::Hide) {
        // Closed by the user: the editing ends.
        QMetaObject::invokeMethod(
            this, [this] { model_.setActiveColorTarget(std::nullopt); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ColorPanel::endObservations() {
    disconnect(colorObservation_);
    watchingVisibility_ = false;
    if (dialog_) dialog_->removeEventFilter(this);
    if (dialog_ && dialog_->windowHandle()) dialog_->windowHandle()->removeEventFilter(this);
}

void ColorPanel::close() {
    endObservations();
    if (dialog_) dialog_->hide();
}

QPoint ColorPanel::panelOrigin(const QRect& console, QSize panel, const QRect& available) {
    const int height = panel.height() > 50 ? panel.height() : kFallbackHeight;
    // Right of the console, pulled back from the area's right edge so that the whole panel
    // stays on the screen (over the console if it must); never left of the area.
    const int x = std::max(std::min(console.x() + console.width() + kPanelGap,
                                    available.x() + available.width() - panel.width()),
                           available.left());
    // Bottom on the console's bottom, then inside the area; the area's bottom edge wins when
    // the panel is taller than the area.
    const int bottomAligned = console.y() + console.height() - height;
    const int y = std::min(available.y() + available.height() - height,
                           std::max(available.y(), bottomAligned));
    return {x, y};
}

void ColorPanel::positionColorPanel() {
    if (!dialog_ || !console_ || !console_->isVisible()) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens()[0];
    if (!screen) return;
    // The frame as the window knows it, the window manager's decorations included once they
    // are known (the widget's own frame geometry lags behind them).
    const QWindow* handle = dialog_->windowHandle();
    const QSize frame = handle ? handle->frameGeometry().size() : dialog_->frameGeometry().size();
    dialog_->move(panelOrigin(console_->frameGeometry(), frame, screen->availableGeometry()));
}

}  // namespace qv
