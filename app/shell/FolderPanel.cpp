/*
 * Shows the folder dialog without blocking and suspends until it finishes; cancelling and an empty
 * selection both give nothing.
 */
#include "app/shell/FolderPanel.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace qv {

QCoro::Task<std::optional<QString>> chooseFolderWithPanel() {
    QPointer<QFileDialog> panel = new QFileDialog();
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Use This Folder"));
    panel->open();
    const int result = co_await qCoro(panel.data(), &QDialog::finished);
    // The QPointer reads null if the dialog was destroyed during the wait. Otherwise the dialog
    // outlives its closing, so the selection is read before deleteLater().
    if (!panel) co_return std::nullopt;
    const QStringList chosen = panel->selectedFiles();
    panel->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

}  // namespace qv
