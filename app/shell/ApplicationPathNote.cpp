/*
 * Checks an executable's path, then writes it to a temporary file named after the process id,
 * which either becomes the note or is removed.
 */
#include "app/shell/ApplicationPathNote.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/Paths.h"
#include "engine/base/SocketFolder.h"

namespace qv {

bool writeApplicationPathNote(const std::string& folder, const std::string& executable) {
    // The path must be absolute, as a relative one would depend on the reader's working directory,
    // and free of newlines, since a newline ends the note.
    if (executable.empty() || executable.front() != '/' ||
        executable.find('\n') != std::string::npos || !paths::ensurePrivateDir(folder)) {
        return false;
    }
    const std::string path = folder + "/" + socketfolder::kApplicationPathFile;
    // Written beside the note and renamed over it: a reader never sees half a path.
    const std::string temporary = path + "." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    // O_EXCL fails on an existing name, hence the unlink first: a leftover under a reused process
    // id would otherwise block the write.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::string text = executable + "\n";
    size_t done = 0;
    bool written = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += size_t(n);
    }
    // Closing can still report a write error, so it comes before the rename and a failure leaves
    // the old note in place.
    if (::close(fd) != 0) written = false;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

bool writeApplicationPathNote(const std::string& executable) {
    const auto folder = socketfolder::folder();
    return folder && writeApplicationPathNote(*folder, executable);
}

}  // namespace qv
