// The relink folder index, the file description of the import logs and the start ordering.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/reels/RelinkFolderIndex.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

// Every test gets its own temporary folder, which QTemporaryDir removes with its contents when the
// fixture is destroyed. Files go in through write(), the scan runs over dir.path(), and the paths
// that write() returned serve as the expected results, so both sides start from the same root
// text.
class RelinkFolderIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()); }

    // Writes a file (and its folders) under the root; answers its path.
    QString write(const std::string& relative, size_t bytes = 1) {
        const fs::path path = root() / relative;
        // The parent folders must exist first, because QFile::open creates a file but not the
        // folders above it.
        fs::create_directories(path.parent_path());
        QFile file(QString::fromStdString(path.string()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << relative;
        // Nothing closes the file by hand: the QFile destructor flushes and closes it on return,
        // so the full byte count is on disk before a caller scans the folder or asks for the size.
        file.write(QByteArray(static_cast<qsizetype>(bytes), 'x'));
        return file.fileName();
    }
};

TEST_F(RelinkFolderIndexTest, IndexesVisibleRegularFilesFirstFoundWins) {
    const QString a = write("a/Clip.mov");
    const QString b = write("b/Clip.mov");
    // The lower-case name sits in a folder of its own, so it cannot overwrite either Clip.mov even
    // on a file system that ignores case.
    const QString lower = write("c/clip.mov");
    write(".hidden.mov");
    write(".cache/inside.mov");
    write("Editor.app/Contents/Resources/bundled.mov");
    write("Look.bundle/graded.mov");
    write("deep/er/still/R3.mxf");
    // The link points back up to deep, so a walk that followed it would go through
    // deep/er/loop/er/loop without end.
    fs::create_symlink(root() / "deep", root() / "deep/er/loop");  // a loop, never followed
    fs::create_symlink(root() / "a/Clip.mov", root() / "linked.mov");

    const RelinkFolderIndex index = RelinkFolderIndex::scan(dir.path());

    // The first of two same names is the one a walk of the folder reaches first.
    QString firstClip;
    // The order of a directory walk is unspecified, so the expected winner comes from the same
    // kind of walk instead of assuming that a comes before b. is_regular_file() looks through
    // links, hence the separate is_symlink() test.
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
        if (entry.is_regular_file() && !entry.is_symlink() &&
            entry.path().filename() == "Clip.mov") {
            firstClip = QString::fromStdString(entry.path().string());
            break;
        }
    }
    ASSERT_TRUE(firstClip == a || firstClip == b);
    EXPECT_EQ(index.find(QStringLiteral("Clip.mov")), firstClip);
    // Case matters.
    EXPECT_EQ(index.find(QStringLiteral("clip.mov")), lower);
    EXPECT_EQ(index.find(QStringLiteral("R3.mxf")),
              QString::fromStdString((root() / "deep/er/still/R3.mxf").string()));
    // Hidden files, hidden folders' and packages' contents, and links are not indexed.
    for (const char* name : {".hidden.mov", "inside.mov", "bundled.mov", "graded.mov",
                             "linked.mov", "loop", "Editor.app", "deep"})
        EXPECT_FALSE(index.find(QString::fromLatin1(name))) << name;
    // The three are one of the two Clip.mov files, clip.mov and R3.mxf; a second file of the same
    // name adds no entry.
    EXPECT_EQ(index.size(), 3u);
}

TEST_F(RelinkFolderIndexTest, NamesMatchUnderCanonicalEquivalence) {
    // The file is named with a decomposed é (e + combining acute), as some systems write it.
    const QString decomposed = write("Cafe\xCC\x81 R1.mov");
    const RelinkFolderIndex index = RelinkFolderIndex::scan(dir.path());
    // The query holds the single character U+00E9 while the stored name holds e followed by
    // U+0301. Both spellings must return the path exactly as the file was written, not a
    // recomposed form of it.
    EXPECT_EQ(index.find(QString::fromUtf8("Caf\xC3\xA9 R1.mov")), decomposed);
    EXPECT_EQ(index.find(QString::fromUtf8("Cafe\xCC\x81 R1.mov")), decomposed);
}

TEST_F(RelinkFolderIndexTest, MissingFolderAndCap) {
    const RelinkFolderIndex missing = RelinkFolderIndex::scan(dir.filePath("nowhere"));
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.examinedEntries(), 0u);

    for (int i = 0; i < 10; ++i) write("R" + std::to_string(i) + ".mov");
    // With a limit of 4 the scan stops after four of the ten files. Which four depends on the
    // directory order, so the counts are checked and no names. The folder is flat and the names
    // differ, so entries examined and names indexed agree.
    const RelinkFolderIndex capped = RelinkFolderIndex::scan(dir.path(), 4);
    EXPECT_EQ(capped.examinedEntries(), 4u);
    EXPECT_EQ(capped.size(), 4u);
    const RelinkFolderIndex whole = RelinkFolderIndex::scan(dir.path());
    EXPECT_EQ(whole.examinedEntries(), 10u);
    EXPECT_EQ(whole.size(), 10u);
}

TEST_F(RelinkFolderIndexTest, ScanRunsOffTheCallersThread) {
    const QString path = write("sub/R1.mov");
    QFuture<RelinkFolderIndex> future = indexVideoFilesByName(dir.path());
    // This blocks without running an event loop, so a scan posted to this thread's own loop would
    // never finish here.
    future.waitForFinished();
    EXPECT_EQ(future.result().find(QStringLiteral("R1.mov")), path);
}

TEST_F(RelinkFolderIndexTest, LogDescription) {
    const QString clip = write("clip.MOV", 1234567);
    const QString bare = write("README", 12);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Folder.mov")));
    // The expected size goes through the system locale as well, because the decimal sign and unit
    // text differ between machines. With SI units and one decimal, 1234567 bytes becomes 1.2 MB in
    // an English locale.
    const auto size = [](qint64 bytes) {
        return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
    };
    struct Case {
        QString path;
        std::string description;
    };
    // The extension comes from the path text in lower case, even when no such file exists. A
    // folder counts as having no known size, although its name looks like a movie's.
    const Case cases[] = {
        {clip, "fichier .mov, " + size(1234567)},
        {bare, "fichier sans extension, " + size(12)},
        {dir.filePath("gone"), "fichier sans extension, taille inconnue"},
        {dir.filePath("gone.MXF"), "fichier .mxf, taille inconnue"},
        {dir.filePath("Folder.mov"), "fichier .mov, taille inconnue"},
    };
    for (const Case& c : cases) {
        const std::string description = logDescription(c.path);
        EXPECT_EQ(description, c.description);
        // No name ever reaches a log line.
        EXPECT_EQ(description.find(QFileInfo(c.path).completeBaseName().toStdString() + "."),
                  std::string::npos);
    }
}

TEST(RelinkOrdering, StableByStart) {
    using Entries = std::vector<SavedReelEntry>;
    struct Case {
        Entries in;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{{"a", 5, 1}}, {"a"}},
        {{{"c", 30, 1}, {"a", 10, 1}, {"b1", 20, 1}, {"b2", 20, 1}, {"z", 0, 1}, {"b3", 20, 1}},
         {"z", "a", "b1", "b2", "b3", "c"}},
    };
    for (const Case& c : cases) {
        // The sort works in place and the cases are const, so it gets a copy.
        Entries entries = c.in;
        sortByStart(entries);
        std::vector<std::string> order;
        for (const auto& e : entries) order.push_back(e.path);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
}  // namespace qv::ui
