#pragma once

// The open panel that chooses one folder (the bounce work folder): a non-native QFileDialog,
// folders only, its accept button "Use This Folder", no starting folder or title of ours. It
// opens with open() and the coroutine resumes when the user closes it.
// Thread: main.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// The chosen folder's path; nothing when the panel was cancelled or chose nothing.
QCoro::Task<std::optional<QString>> chooseFolderWithPanel();

}  // namespace qv
