// Relinking the offline reels from a folder the user picks: the folder's files are indexed by
// name off the main thread, then the whole reel set is rebuilt through the restore with the
// paths found. The relink works on the offline reels as they were at the click: a row dropped
// while the folder is scanned comes back with the rebuild.

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <utility>

#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/QtReelPanels.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/reels/RelinkFolderIndex.h"
#include "engine/base/Scheduler.h"

namespace qv::ui {
namespace {

QString fileNameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

}  // namespace

ReelPanels& ReelFlows::panels() {
    if (services_.panels) return *services_.panels;
    if (!systemPanels_) systemPanels_ = std::make_unique<QtReelPanels>();
    return *systemPanels_;
}

void ReelFlows::relinkOfflineReels() {
    std::vector<SavedReelEntry> snapshot;
    for (const WaveformViewModel::UnresolvedReel& reel : model_.offlineReels())
        snapshot.push_back(SavedReelEntry{reel.path, reel.startSeconds, reel.durationSeconds});
    if (snapshot.empty()) return;
    runRelink(std::move(snapshot));
}

QCoro::Task<void> ReelFlows::runRelink(std::vector<SavedReelEntry> snapshot) {
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    MainExecutor& main = model.mainExecutor();
    ReelPanels& panels = this->panels();
    Scheduler& scheduler = services_.scheduler ? *services_.scheduler : Scheduler::system();

    std::vector<QString> names;
    for (const SavedReelEntry& entry : snapshot) names.push_back(fileNameOf(entry.path));
    const QString title = ReelAlertTexts::relinkPanelTitle(names);
    using Folder = std::optional<QString>;
    std::function<void(std::function<void(Folder)>)> ask =
        [&panels, title](std::function<void(Folder)> complete) {
            panels.chooseFolder(title, QStringLiteral("Relink"), std::move(complete));
        };
    const Folder folder = co_await awaitCompletion<Folder>(main, std::move(ask));
    if (token.gone() || !folder) co_return;

    // Lives in this frame, which only resumes once the scan has answered.
    const std::unique_ptr<SerialQueue> worker = scheduler.makeQueue("com.quorvelleapp.relink-scan");
    SerialQueue* queue = worker.get();
    std::function<void(std::function<void(RelinkFolderIndex)>)> scan =
        [queue, path = *folder](std::function<void(RelinkFolderIndex)> complete) {
            queue->async([path, complete] { complete(RelinkFolderIndex::scan(path)); });
        };
    const RelinkFolderIndex index =
        co_await awaitCompletion<RelinkFolderIndex>(main, std::move(scan));
    if (token.gone()) co_return;

    // The loaded reels as they are now, then the snapshot with the paths found.
    std::vector<SavedReelEntry> entries;
    for (const Reel& reel : model.reels())
        entries.push_back(SavedReelEntry{reel.path, reel.startSeconds, reel.durationSeconds()});
    std::vector<QString> missing;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        SavedReelEntry entry = snapshot[i];
        if (const std::optional<QString> found = index.find(names[i])) {
            entry.path = found->toStdString();
        } else {
            missing.push_back(names[i]);
        }
        entries.push_back(std::move(entry));
    }
    sortByStart(entries);
    // Always: a relink that found nothing still reloads every reel.
    restoreReelsFromSession(entries);
    if (missing.empty()) co_return;

    const QString folderName = QFileInfo(QDir::cleanPath(*folder)).fileName();
    const bool anyFound = missing.size() < snapshot.size();
    co_await showAlert(
        ReelAlertTexts::relinkStillOffline(snapshot.size(), folderName, missing, anyFound));
}

}  // namespace qv::ui
