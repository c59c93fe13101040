#include "app/model/OpenableReelPath.h"

#include <filesystem>
#include <system_error>

#include "app/link/LineFramer.h"

namespace qv {

bool isOpenableReelPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    // A NUL would cut the path short for the system's calls.
    if (path.find('\0') != std::string::npos) return false;
    if (!isValidUtf8(path)) return false;
    std::error_code error;
    // status() follows links: a link to a regular file counts, a dangling one does not.
    return std::filesystem::is_regular_file(std::filesystem::status(path, error)) && !error;
}

}  // namespace qv
