/*
 * Carries out the app menu's commands, either by setting a flag on the model or by calling a hook
 * given at construction. Each hook is tested before its call, so a command whose hook is empty
 * leaves that step out.
 */
#include "app/ui/console/AppMenuController.h"

#include <QKeySequence>

#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/UrlOpener.h"

namespace qv::ui {

// Qt takes the letter after the ampersand as the menu's access key: "Help" becomes "&Help".
QString AppMenuController::mnemonicLabel(const QString& title) { return QLatin1Char('&') + title; }

QString AppMenuController::quitShortcut() const {
    return QKeySequence(QKeySequence::Quit).toString(QKeySequence::PortableText);
}

AppMenuController::AppMenuController(WaveformViewModel& model, UrlOpener& opener, Hooks hooks,
                                     QObject* parent)
    : QObject(parent), model_(model), opener_(opener), hooks_(std::move(hooks)) {
    // recenterEnabled() is read from the model each time, so the model's change signal is passed
    // on as its own.
    connect(&model_, &WaveformViewModel::isVideoPoppedOutChanged, this,
            &AppMenuController::recenterEnabledChanged);
}

bool AppMenuController::recenterEnabled() const { return model_.isVideoPoppedOut(); }

void AppMenuController::openSettings() { model_.setSettingsVisible(true); }

void AppMenuController::quit() {
    if (hooks_.quit) hooks_.quit();
}

void AppMenuController::recenterVideoOutput() {
    // The item is disabled then; a shortcut or a stale menu must not act either.
    if (!recenterEnabled()) return;
    if (hooks_.recenterVideoOutputWindow) hooks_.recenterVideoOutputWindow();
}

void AppMenuController::showHelp() {
    if (hooks_.showFAQ) hooks_.showFAQ();
}

void AppMenuController::showGettingStarted() { model_.setHelpVisible(true); }

void AppMenuController::openVideoTutorial() {
    // The address is asked for at each click, not stored.
    if (hooks_.tutorialUrl) opener_.open(hooks_.tutorialUrl());
}

void AppMenuController::showDebug() {
    if (hooks_.showConsole) hooks_.showConsole();
    model_.setShowDebugPanel(true);
}

}  // namespace qv::ui
