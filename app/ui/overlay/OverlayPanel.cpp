/*
 * Builds the panel as a frameless tool window around a QML view, together with the two presenters
 * the view binds to. The constructor makes the presenters first, then the window, then the
 * content. Esc, size changes and the summary's dismissal leave through events_, and the other
 * methods pass the controller's orders on to the window. When the view cannot be loaded, the
 * window still works but has no content.
 */
#include "app/ui/overlay/OverlayPanel.h"

#include <QDebug>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/ui/kit/UiEngine.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/LearningOverlayController.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"
#include "app/ui/overlay/OverlaySummaryPresenter.h"

namespace qv::ui {

// Takes Esc before the content does; reports size changes.
class OverlayPanel::Window final : public QQuickWindow {
public:
    // Keeps a reference to the panel's events_, not a copy; the panel's destructor destroys the
    // window while events_ still exists.
    explicit Window(const Events& events) : events_(events) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Esc with a modifier is not taken here and goes on to the content like other keys.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            if (events_.escapePressed) events_.escapePressed();
            return;
        }
        QQuickWindow::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QQuickWindow::resizeEvent(event);
        if (events_.resized) events_.resized();
    }

private:
    const Events& events_;
};

OverlayPanel::OverlayPanel(const Parts& parts, Events events, OverlaySummaryState& state)
    : events_(std::move(events)) {
    FilmFactRotator& rotator = parts.rotator ? *parts.rotator : FilmFactRotator::shared();
    presenter_ = std::make_unique<LearningOverlayPresenter>(*parts.main, rotator);
    presenter_->follow(*parts.model);
    OverlaySummaryPresenter::Actions actions;
    actions.dismiss = [this] {
        if (events_.dismissed) events_.dismissed();
    };
    actions.relaunch = parts.relaunch;
    summary_ = std::make_unique<OverlaySummaryPresenter>(*parts.model, state, std::move(actions));

    window_.reset(new Window(events_));
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint);
    window_->setColor(Qt::transparent);
    window_->setTitle(QStringLiteral("Quorvelle Pro"));
    // A starting size; the controller sets the frame before it shows the panel.
    window_->resize(LearningOverlayController::kLearningSize);

    if (!parts.engine) {
        qWarning("The learning overlay has no views' engine: its panel stays empty.");
        return;
    }
    const QUrl url = UiEngine::viewUrl(QStringLiteral("OverlayPanel"));
    // The load has to finish here, because isReady() is asked right after it.
    QQmlComponent component(&parts.engine->qml(), url, QQmlComponent::PreferSynchronous);
    // Passed as initial properties so that the view's bindings find both presenters when they are
    // first evaluated.
    const QVariantMap properties{
        {QStringLiteral("presenter"), QVariant::fromValue(static_cast<QObject*>(presenter_.get()))},
        {QStringLiteral("summary"), QVariant::fromValue(static_cast<QObject*>(summary_.get()))}};
    QObject* object =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
        // The view may have been created with a root that is not an item; nothing owns that object
        // yet, so it is deleted here.
        delete object;
        // The panel stays empty; the learn goes on.
        qWarning().noquote() << url.toString() << "does not load:" << component.errorString();
        return;
    }
    // The parent item puts the view on screen; the QObject parent makes the window's content item
    // own it, so it is destroyed with the window.
    root_->setParentItem(window_->contentItem());
    root_->setParent(window_->contentItem());
    root_->setSize(window_->size());
    QObject::connect(window_.get(), &QWindow::widthChanged, root_,
                     [root = root_](int width) { root->setWidth(width); });
    QObject::connect(window_.get(), &QWindow::heightChanged, root_,
                     [root = root_](int height) { root->setHeight(height); });
}

OverlayPanel::~OverlayPanel() {
    // The content goes with the window, before the presenters it binds to.
    window_.reset();
}

QQuickWindow* OverlayPanel::window() const { return window_.get(); }

void OverlayPanel::showWithoutActivating() {
    // Qt's platform code reads this property when the window is shown, so it has to be set before
    // show().
    window_->setProperty("_q_showWithoutActivating", true);
    if (window_->isVisible())
        window_->raise();
    else
        window_->show();
}

void OverlayPanel::hide() { window_->hide(); }

bool OverlayPanel::isVisible() const { return window_->isVisible(); }

QRect OverlayPanel::frame() const { return window_->geometry(); }

void OverlayPanel::setFrame(const QRect& frame) { window_->setGeometry(frame); }

void OverlayPanel::setStaysOnTop(bool onTop) {
    // Skips an unchanged level: the controller asks again on every show and application switch,
    // and changing the flags of a visible window can disturb it.
    if (staysOnTop() != onTop) window_->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

bool OverlayPanel::staysOnTop() const {
    return window_->flags().testFlag(Qt::WindowStaysOnTopHint);
}

void OverlayPanel::activateAndFocus() {
    // raise() only changes the stacking order; the keyboard comes with requestActivate(), which is
    // a request that the system may decline.
    window_->raise();
    window_->requestActivate();
}

}  // namespace qv::ui
