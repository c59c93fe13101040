#include "app/shell/StatusItem.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/model/WaveformViewModel.h"
#include "app/shell/MenuBarIcon.h"
#include "app/ui/console/AppMenuController.h"

namespace qv {

StatusItem::StatusItem(WaveformViewModel& model, Hooks hooks, QObject* parent)
    : QObject(parent), model_(model), hooks_(std::move(hooks)) {}

StatusItem::~StatusItem() = default;

void StatusItem::setup() {
    menu_ = std::make_unique<QMenu>();
    consoleItem_ = menu_->addAction(kShowConsole, this, &StatusItem::toggleConsole);
    QAction* settings = menu_->addAction(ui::AppMenuController::kSettings, this,
                                         &StatusItem::openSettingsFromMenu);
    settings->setShortcut(QKeySequence(ui::AppMenuController::kSettingsShortcut));
    menu_->addSeparator();
    QAction* quit = menu_->addAction(ui::AppMenuController::kQuit, this, &StatusItem::quitApp);
    quit->setShortcut(QKeySequence::Quit);
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::menuNeedsUpdate);

    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setIcon(MenuBarIcon::statusIcon());
    tray_->setToolTip(kTooltip);
    tray_->setContextMenu(menu_.get());
    // A left click opens the same menu as the right button.
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) openMenuAtPointer();
            });
    // Asked to be shown whether or not there is a tray yet: Qt docks the icon in a tray that
    // starts later (a tray and the application often start together at login).
    tray_->show();
}

void StatusItem::openMenuAtPointer() {
    if (!menu_ || menu_->isVisible()) return;
    menu_->popup(QCursor::pos());
}

void StatusItem::menuNeedsUpdate() {
    consoleMenuWillHide_ = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                           console_ && QGuiApplication::focusWindow() == console_.data();
    if (consoleItem_) consoleItem_->setText(consoleMenuWillHide_ ? kHideConsole : kShowConsole);
}

void StatusItem::toggleConsole() {
    // The decision taken when the menu opened, not the state at the click.
    if (consoleMenuWillHide_) {
        if (console_) console_->close();
    } else if (hooks_.showConsole) {
        hooks_.showConsole();
    }
}

void StatusItem::openSettingsFromMenu() { model_.setSettingsVisible(true); }

void StatusItem::quitApp() {
    if (hooks_.quit) hooks_.quit();
}

}  // namespace qv
