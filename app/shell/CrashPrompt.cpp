#include "app/shell/CrashPrompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <vector>

namespace qv {
namespace {

// Both the box and a window of ours kept on top (the pinned video window) stand in the window
// manager's top layer, where the last one brought forward covers the other. As that window's
// transient, the box is kept above it whatever the user brings forward.
void keepAboveOurOnTopWindow(QWidget& box) {
    box.winId();
    QWindow* handle = box.windowHandle();
    if (!handle) return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window == handle || !window->isVisible() ||
            !window->flags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        handle->setTransientParent(window);
        return;
    }
}

// An informational box above every other window, brought to the front and answered through
// `done` with the index of the button pressed (the first is the default; closing it answers 0).
void showInFront(const QString& message, const QString& informative,
                 const std::vector<QString>& buttons, std::function<void(int)> done) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quorvelle Pro"), message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(informative);
    box->setTextFormat(Qt::PlainText);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setWindowModality(Qt::ApplicationModal);
    std::vector<QAbstractButton*> added;
    for (const QString& text : buttons) added.push_back(box->addButton(text, QMessageBox::ActionRole));
    box->setDefaultButton(static_cast<QPushButton*>(added.front()));
    box->setEscapeButton(added.front());
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [added, done, answered](QAbstractButton* button) {
                         *answered = true;
                         for (size_t i = 0; i < added.size(); ++i)
                             if (added[i] == button) return done(static_cast<int>(i));
                         done(0);
                     });
    QObject::connect(box, &QObject::destroyed, [done, answered] {
        if (!*answered) done(0);
    });
    keepAboveOurOnTopWindow(*box);
    box->open();
    box->raise();
    box->activateWindow();
}

}  // namespace

void MessageBoxCrashPrompt::askToSend(std::function<void(Choice)> answer) {
    showInFront(QStringLiteral("Quorvelle Pro quit unexpectedly last time"),
                QStringLiteral("Send a crash report to help fix it? It is the report Quorvelle "
                               "Pro wrote when it quit: the error, the code that was running, "
                               "and your system and app versions. Choose Show Report to read it "
                               "first."),
                {QStringLiteral("Don't Send"), QStringLiteral("Send Report"),
                 QStringLiteral("Show Report…")},
                [answer](int index) {
                    answer(index == 1   ? Choice::send
                           : index == 2 ? Choice::show
                                        : Choice::dontSend);
                });
}

void MessageBoxCrashPrompt::confirmSend(std::function<void(bool)> answer) {
    showInFront(QStringLiteral("Send this crash report?"),
                QStringLiteral("You can close the report window at any time. Nothing is sent "
                               "unless you choose to."),
                {QStringLiteral("Don't Send"), QStringLiteral("Send Report")},
                [answer](int index) { answer(index == 1); });
}

void MessageBoxCrashPrompt::openReport(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace qv
