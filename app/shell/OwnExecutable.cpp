/*
 * Keeps the path in a function-local static, so whichever accessor runs first does the single read
 * and later calls return the same string.
 */
#include "app/shell/OwnExecutable.h"

#include <unistd.h>

#include <climits>

namespace qv {
namespace {

std::string readOwnExecutable() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // A completely filled buffer may hold a cut path, so it counts as unreadable.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

std::string& remembered() {
    static std::string path = readOwnExecutable();
    return path;
}

}  // namespace

void rememberOwnExecutable() { (void)remembered(); }

const std::string& ownExecutable() { return remembered(); }

}  // namespace qv
