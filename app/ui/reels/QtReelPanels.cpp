#include "app/ui/reels/QtReelPanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QWindow>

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
    // Transient for the window it was opened from, so that the window manager keeps it there
    // (without it Qt names a hidden window of its own).
    dialog->winId();
    if (QWindow* from = QGuiApplication::focusWindow(); from && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(from);
    panel_ = dialog;
    return dialog;
}

QString QtReelPanels::moviesFilter() {
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!type.name().startsWith(QStringLiteral("video/")) &&
            type.name() != QStringLiteral("application/mxf"))
            continue;
        for (const QString& pattern : type.globPatterns())
            if (!patterns.contains(pattern)) patterns.append(pattern);
    }
    patterns.sort();
    return QStringLiteral("Movies (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString QtReelPanels::startFolder() const {
    if (!lastMoviesFolder_.isEmpty() && QFileInfo(lastMoviesFolder_).isDir())
        return lastMoviesFolder_;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir()) return videos;
    return QDir::homePath();
}

void QtReelPanels::chooseMovies(std::function<void(std::vector<QString>)> done) {
    QFileDialog* dialog = makePanel();
    if (!dialog) return done({});
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Where the user last took movies from, not the process's working folder; the movies first,
    // everything else one choice away (the import makes the real checks).
    dialog->setDirectory(startFolder());
    dialog->setNameFilters({moviesFilter(), QFileDialog::tr("All Files (*)")});
    // Greys out what the file gate refuses; folders stay open to browse.
    dialog->setProxyModel(new ReelOpenPanelFilter(dialog));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [this, dialog, done = std::move(done)](int result) {
                         std::vector<QString> paths;
                         if (result == QDialog::Accepted) {
                             const QStringList files = dialog->selectedFiles();
                             paths.assign(files.begin(), files.end());
                             if (!files.isEmpty())
                                 lastMoviesFolder_ = QFileInfo(files.first()).absolutePath();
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
