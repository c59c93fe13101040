#pragma once

#include <string>

#include "engine/base/Result.h"

namespace qv {

enum class ListenFailure {
    folderRefused = 1,
    occupied,
    socketFailed,
    bindFailed,
    listenFailed,
};

// Prepares the socket folder (ours, not a symbolic link, mode 0700), removes a stale socket file
// (only a socket: any other file is left alone and the bind then fails), binds `path` under a
// file-creation mask of 077, sets the socket file's mode to 0700 and listens. The caller has
// checked that `path` fits a Unix socket address. The error's code is a ListenFailure.
Result<int> openListeningSocket(const std::string& folder, const std::string& path);

}  // namespace qv
