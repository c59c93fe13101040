#pragma once

// What the settings window (ProSettingsView) shows and does: the STARTUP switch with the login
// item's real status and the message of its last change, the LEARN switch, the two video output
// offsets with their editor sheet, the bounce work folder with its free space and its fallback
// warning, the "Done" button, and the height the auxiliary windows take from the measured cards
// and footer.
//
// The view lives as long as the window, which is built once at launch and only hidden: so does
// this controller, and its state (login message, measured heights, free-space line) survives
// between showings.
//
// Thread: main (the MainExecutor). The free-space line alone is computed on a worker (Qt's
// global thread pool) and stored back on the MainExecutor; the last arrival wins.
// The model, the settings, the metrics and the executor must outlive the controller.

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/sheets/SheetPresentation.h"

namespace qv {
class MainExecutor;
class UserDefaults;
class WaveformViewModel;
}  // namespace qv

namespace qv::ui {

class AuxWindowMetrics;

class ProSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell with the settings window")
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginChanged)
    // Empty: no message line.
    Q_PROPERTY(QString launchAtLoginMessage READ launchAtLoginMessage NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool skipLearnSuccessConfirmation READ skipLearnSuccessConfirmation WRITE
                   setSkipLearnSuccessConfirmation NOTIFY skipLearnSuccessConfirmationChanged)
    Q_PROPERTY(QString previewOffsetText READ previewOffsetText NOTIFY offsetsChanged)
    Q_PROPERTY(QString cardOffsetText READ cardOffsetText NOTIFY offsetsChanged)
    Q_PROPERTY(int bounceFolderTick READ bounceFolderTick NOTIFY bounceFolderTickChanged)
    // Evaluated anew at each read: the view reads them again on every tick and each time the
    // window is shown (a chosen folder can vanish while the window is away).
    Q_PROPERTY(QString folderLine READ folderLine NOTIFY folderChanged)
    // Empty while the chosen folder is usable or none is chosen.
    Q_PROPERTY(QString folderWarning READ folderWarning NOTIFY folderChanged)
    // Empty: no free-space line.
    Q_PROPERTY(QString freeSpaceLine READ freeSpaceLine NOTIFY freeSpaceLineChanged)
    Q_PROPERTY(qv::ui::SheetPresentation* sheets READ sheets CONSTANT)

public:
    static constexpr double kMinimumHeight = 655;
    static constexpr double kScreenMargin = 60;
    static constexpr double kCapWithoutScreen = 840;
    static inline const QString kNoCardLabel = QStringLiteral("No video card (optional)");

    // The platform services the window reaches; each is replaced in tests.
    struct Services {
        // Registers or unregisters the login item; an error (or approval) text, or nothing.
        std::function<std::optional<std::string>(bool)> setLoginItemEnabled;
        // Whether the login item is now enabled.
        std::function<bool()> loginItemEnabled;
        // The video card's name, or nothing without a card.
        std::function<std::optional<std::string>()> cardName;
        // The height of the primary screen's available area; nothing without a screen.
        std::function<std::optional<double>()> visibleScreenHeight;
        // The folder-choosing panel: the chosen folder's path, or nothing when cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
        // The bounce folder's free-space line (run on a worker).
        std::function<std::optional<std::string>()> freeSpace;
        // The bounce folder's location and the chosen folder found unusable (main thread).
        std::function<std::optional<std::string>()> workFolder;
        std::function<std::optional<std::string>()> fallbackNote;
    };

    // Fills the services left empty with the ones of the running system: the model's card
    // manager, the bounce folder's rules, the primary screen; the login item and the panel have no default (they live in
    // the shell): left empty, the switch reads off and "Choose Folder…" does nothing.
    ProSettingsController(WaveformViewModel& model, UserDefaults& defaults,
                          AuxWindowMetrics& metrics, MainExecutor& main, Services services,
                          QObject* parent = nullptr);
    ~ProSettingsController() override;

    // The window's height for the measured card column and footer; nothing until both are
    // above 0. The content's height (the 1 is the divider) rounded up, at most the screen's
    // available height less 60 (840 without a screen), never below 655.
    static std::optional<double> windowHeight(double cardsHeight, double footerHeight,
                                              std::optional<double> visibleScreenHeight);
    // An offset as whole milliseconds, truncated toward zero ("12" for 12.7, "-3" for -3.9,
    // never "-0"); "–" for a value that is not a finite number in range.
    static QString offsetText(double milliseconds);

    bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    QString launchAtLoginMessage() const { return launchAtLoginMessage_; }
    bool skipLearnSuccessConfirmation() const;
    void setSkipLearnSuccessConfirmation(bool value);
    QString previewOffsetText() const;
    QString cardOffsetText() const;
    int bounceFolderTick() const { return bounceFolderTick_; }
    QString folderLine() const;
    QString folderWarning() const;
    QString freeSpaceLine() const { return freeSpaceLine_; }
    SheetPresentation* sheets() { return &sheets_; }

    // The STARTUP switch: asks for `enabled`, then shows the status read back and the message.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    // The measured heights of the padded card column and of the padded footer.
    Q_INVOKABLE void reportCardsHeight(double height);
    Q_INVOKABLE void reportFooterHeight(double height);
    // "Edit…": the video output offset sheet over the window.
    Q_INVOKABLE void editVideoOffsets();
    // "Choose Folder…": the panel, then the chosen path stored and the tick bumped.
    Q_INVOKABLE void chooseFolder();
    QCoro::Task<> chooseFolderFlow();
    // "Use Default": the choice removed and the tick bumped.
    Q_INVOKABLE void useDefaultFolder();
    // "Done".
    Q_INVOKABLE void done();
    // The free-space line computed again off the main thread; returns at once.
    void refreshFreeSpace();

signals:
    void launchAtLoginChanged();
    void skipLearnSuccessConfirmationChanged();
    void offsetsChanged();
    void bounceFolderTickChanged();
    void folderChanged();
    void freeSpaceLineChanged();

private:
    void publishHeight();
    void bumpTick();

    WaveformViewModel& model_;
    UserDefaults& defaults_;
    AuxWindowMetrics& metrics_;
    MainExecutor& main_;
    Services services_;
    SheetPresentation sheets_;
    bool launchAtLoginEnabled_ = false;
    QString launchAtLoginMessage_;
    int bounceFolderTick_ = 0;
    QString freeSpaceLine_;
    double cardsHeight_ = 0;
    double footerHeight_ = 0;
    // Results of free-space refreshes still on their way hold it weakly.
    std::shared_ptr<ProSettingsController*> self_;
    // Refreshes still running: the destructor waits for them, as they post to the executor.
    std::vector<QFuture<void>> refreshes_;
};

}  // namespace qv::ui
