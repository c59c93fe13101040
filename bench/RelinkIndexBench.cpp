// The relink folder index over a generated folder of just over 200,000 entries (400 folders of
// 500 files), against a bare walk of the same folder that only counts regular files: the cost of
// the name keys, the hidden and package checks and the map. Runs taken in turns; prints medians.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ui/reels/RelinkFolderIndex.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

double secondsOf(auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t bareWalk(const fs::path& root) {
    size_t files = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        if (entry.symlink_status().type() == fs::file_type::regular) ++files;
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    constexpr int kFolders = 400;
    constexpr int kFilesPerFolder = 500;
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = root / ("reel-folder-" + std::to_string(f));
        fs::create_directory(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            std::ofstream(folder / ("R" + std::to_string(i) + "_v" + std::to_string(f) + ".mov"));
    }
    std::printf("folder: %d entries; %s\n", kFolders * (kFilesPerFolder + 1),
                qv::bench::loadAverageText().c_str());

    std::vector<double> indexRuns;
    std::vector<double> bareRuns;
    size_t indexed = 0;
    size_t examined = 0;
    size_t counted = 0;
    for (int run = 0; run < 5; ++run) {
        bareRuns.push_back(secondsOf([&] { counted = bareWalk(root); }));
        indexRuns.push_back(secondsOf([&] {
            const auto index = qv::ui::RelinkFolderIndex::scan(dir.path());
            indexed = index.size();
            examined = index.examinedEntries();
        }));
    }
    const double index = qv::bench::median(indexRuns);
    const double bare = qv::bench::median(bareRuns);
    std::printf("index: %zu files of %zu entries examined (cap %zu) in %.1f ms\n", indexed,
                examined, qv::ui::RelinkFolderIndex::kEntryCap, index * 1e3);
    std::printf("bare walk: %zu regular files in %.1f ms\n", counted, bare * 1e3);
    std::printf("index / bare walk: %.2f\n", index / bare);
    return 0;
}
