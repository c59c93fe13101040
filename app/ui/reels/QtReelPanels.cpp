#include "app/ui/reels/QtReelPanels.h"

#include <QFileDialog>

#include <utility>

#include "app/ui/reels/ReelOpenPanelFilter.h"

namespace qv::ui {

QtReelPanels::~QtReelPanels() {
    if (!panel_) return;
    // One still up answers as cancelled; one already answered only waits for its deletion.
    if (panel_->isVisible()) panel_->reject();
    delete panel_.data();
}

QFileDialog* QtReelPanels::panel() const { return panel_.data(); }

QFileDialog* QtReelPanels::makePanel() {
    if (panel_) return nullptr;
    auto* dialog = new QFileDialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    panel_ = dialog;
    return dialog;
}

void QtReelPanels::chooseMovies(std::function<void(std::vector<QString>)> done) {
    QFileDialog* dialog = makePanel();
    if (!dialog) return done({});
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Greys out what the file gate refuses; folders stay open to browse.
    dialog->setProxyModel(new ReelOpenPanelFilter(dialog));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done = std::move(done)](int result) {
                         std::vector<QString> paths;
                         if (result == QDialog::Accepted) {
                             const QStringList files = dialog->selectedFiles();
                             paths.assign(files.begin(), files.end());
                         }
                         done(std::move(paths));
                     });
    dialog->open();
}

void QtReelPanels::chooseFolder(const QString& title, const QString& acceptLabel,
                                std::function<void(std::optional<QString>)> done) {
    QFileDialog* dialog = makePanel();
    if (!dialog) return done(std::nullopt);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowTitle(title);
    dialog->setLabelText(QFileDialog::Accept, acceptLabel);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done = std::move(done)](int result) {
                         const QStringList files = dialog->selectedFiles();
                         if (result != QDialog::Accepted || files.isEmpty()) {
                             return done(std::nullopt);
                         }
                         done(files.first());
                     });
    dialog->open();
}

}  // namespace qv::ui
