/*
 * Estimates from file sizes alone how much of the expected audio has been written. Each look lists
 * the folder afresh, picks out the WAV files, and subtracts one header per file before dividing by
 * the expected size. Only the header's shape is kept between looks, so the first file is not
 * reopened once it has been read.
 */
#include "app/learn/BounceFolderSurvey.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/DiagnosticLogs.h"

namespace qv {
namespace {

struct Entry {
    std::string name;
    std::string extension;  // empty when the name has none
    int64_t size = -1;      // -1 when it cannot be read
};

// The part after the last dot, as a path extension: none for a name that begins with its only
// dot (".hidden") or ends with a dot.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string lowerCased(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which plain
    // char can hold for accented bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Nothing means the folder could not be opened; an empty list means it has no entries.
std::optional<std::vector<Entry>> listFolder(const std::string& directory) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), &::closedir);
    if (!dir) return std::nullopt;
    std::vector<Entry> entries;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        Entry entry{name, extensionOf(name), -1};
        struct stat st {};
        // The name is resolved against the open folder, not through its path again. On failure the
        // size stays -1 and the entry is still listed.
        if (::fstatat(::dirfd(dir.get()), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry.size = st.st_size;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void logListing(const std::vector<Entry>& entries) {
    if (!SyncDiagnosticLog::isEnabled()) return;
    std::string line = "learn watch : " + std::to_string(entries.size()) + " fichier(s) [";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) line += ' ';
        line += entries[i].extension.empty() ? "(sans ext)" : entries[i].extension;
        line += ':' + std::to_string(entries[i].size);
    }
    SyncDiagnosticLog::log(line + "]");
}

}  // namespace

BounceFolderSurvey::BounceFolderSurvey(std::string directory, double seconds, int fileCount)
    : directory_(std::move(directory)), seconds_(seconds), fileCount_(fileCount) {}

std::optional<double> BounceFolderSurvey::look() {
    const auto entries = listFolder(directory_);
    if (!entries) return std::nullopt;
    std::vector<const Entry*> wavs;
    for (const Entry& entry : *entries) {
        if (lowerCased(entry.extension) == "wav") wavs.push_back(&entry);
    }
    // Logged before the WAV test, so a folder without any is recorded too.
    logListing(*entries);
    if (wavs.empty()) return std::nullopt;
    if (!shape_) {
        shape_ = BounceWavProbe::probe(directory_ + "/" + wavs.front()->name);
        if (!shape_) return std::nullopt;
    }
    int64_t total = 0;
    // An unreadable size of -1 counts as 0.
    for (const Entry* wav : wavs) total += std::max<int64_t>(wav->size, 0);
    // Two files of 480,044 bytes with audio at offset 44 hold 960,000 bytes. At 96,000 bytes per
    // second, 10 seconds and two files, 1,920,000 are expected: 0.5.
    const double written = static_cast<double>(total) - static_cast<double>(shape_->dataOffset) *
                                                            static_cast<double>(wavs.size());
    const double expected = seconds_ * shape_->bytesPerSecond * std::max(fileCount_, 1);
    // Written as a negation so that NaN is rejected as well as zero.
    if (!(expected > 0) || written < 1) return std::nullopt;
    return written / expected;
}

}  // namespace qv
