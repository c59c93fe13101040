// The reel intake services: the file gate, the drop verdict and the open panel's filter.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "app/ui/reels/ReelDropVerdict.h"
#include "app/ui/reels/ReelFileGate.h"
#include "app/ui/reels/ReelOpenPanelFilter.h"

namespace qv::ui {
namespace {

// Puts real files and folders in a temporary directory and asks three services about them by path
// or url. The gate sorts one path into refused, audiovisual, unknown or folder. The drop verdict
// judges a whole drag and hands its local urls to a callback, and the panel filter disables rows
// of a file system model. The first two tests are tables of cases, so a new rule is a new row
// there. The files hold a single byte, so no expectation rests on real media content.
void touch(const QString& path) {
    QFile file(path);
    // A fatal assertion in a helper returns from the helper alone: the calling test goes on
    // without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

class ReelIntakeTest : public ::testing::Test {
protected:
    // A new fixture object is built for each test, so each one starts with an empty folder that is
    // deleted with the fixture.
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.filePath(name); }
    // Builds a file url from the path text; nothing has to exist there.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(at(name)); }
};

TEST_F(ReelIntakeTest, GateJudgesByNameAlone) {
    // A folder with an image's name: the folder check has to come before the name check, or this
    // one would be refused like "a.png".
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x.png")));
    for (const char* name : {"a.png", "a.txt", "a.mov", "a.ts"}) touch(at(QString::fromLatin1(name)));
    using Kind = ReelFileGate::Kind;
    struct Case {
        const char* name;  // in the temporary folder; only some of them exist
        Kind kind;
    };
    const Case cases[] = {
        {"a.png", Kind::refused},
        {"a.txt", Kind::refused},
        {"b.pdf", Kind::refused},
        {"b.zip", Kind::refused},
        {"b.ttf", Kind::refused},
        {"libthing.so", Kind::refused},
        {"sheet.xlsx", Kind::refused},
        {"slides.pptx", Kind::refused},
        {"notes.json", Kind::refused},  // a text type by inheritance
        {"a.mov", Kind::audiovisual},
        {"B.MOV", Kind::audiovisual},  // capitals are judged as their lower-case form
        {"c.mxf", Kind::audiovisual},
        {"a.ts", Kind::audiovisual},  // also a translation file: audiovisual wins
        {"d.wav", Kind::audiovisual},
        {"no-extension", Kind::unknown},
        {"e.qvunknownext", Kind::unknown},
        {"trailing.", Kind::unknown},
        {".profile", Kind::unknown},
        {"x.png", Kind::folder},  // an existing folder is never refused, whatever its name
        {"missing.png", Kind::refused},  // a missing file is judged by its name
    };
    for (const Case& c : cases) {
        const QString path = at(QString::fromLatin1(c.name));
        EXPECT_EQ(ReelFileGate::classify(path), c.kind) << c.name;
        // The short form is true for refused alone. Unknown and folder answer false just as
        // audiovisual does, so a doubtful name is not turned away.
        EXPECT_EQ(ReelFileGate::isObviouslyNotVideo(path), c.kind == Kind::refused) << c.name;
    }
}

TEST_F(ReelIntakeTest, DropVerdictAndDelivery) {
    // Of the local urls below, the folder is the one that exists. The movies and images are never
    // created, so their verdicts come from the names.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Reels")));
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
        // What the callback should receive; it stays empty for a refused drag, where the callback
        // must not run.
        QList<QUrl> delivered;
    };
    const QUrl movie = url(QStringLiteral("r1.mov"));
    const QUrl image = url(QStringLiteral("still.png"));
    const QUrl image2 = url(QStringLiteral("still2.jpg"));
    const QUrl folder = url(QStringLiteral("Reels"));
    const QUrl unknown = url(QStringLiteral("r2.qvunknownext"));
    const QUrl web(QStringLiteral("https://example.com/r1.mov"));
    // A movie carries the image beside it along, while an unknown type is accepted alone but not
    // next to an image. Web addresses are left out before delivery, so a drag holding nothing else
    // is refused.
    const Case cases[] = {
        {"only images", {image, image2}, false, {}},
        {"an image and a movie: both, in the drag's order", {image, movie}, true, {image, movie}},
        {"a folder", {folder}, true, {folder}},
        {"unknown types", {unknown}, true, {unknown}},
        {"an unknown type and an image", {unknown, image}, false, {}},
        {"no local file", {web}, false, {}},
        {"a web address beside a movie is left out", {web, movie}, true, {movie}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(ReelDropVerdict::accepts(data), c.accepted) << c.name;
        // Both are fresh for each case: with no call, the list is still empty and equals the
        // expected {}.
        int calls = 0;
        QList<QUrl> delivered;
        // The callback has to run before drop() returns, because its results are read straight
        // afterwards.
        const bool taken = ReelDropVerdict::drop(data, [&](const QList<QUrl>& urls) {
            ++calls;
            delivered = urls;
        });
        EXPECT_EQ(taken, c.accepted) << c.name;
        // One call with the whole list, not one call per url: the image and movie case expects 1
        // call carrying 2 urls.
        EXPECT_EQ(calls, c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(delivered, c.delivered) << c.name;
    }
    // A drag without file references at all.
    QMimeData text;
    // Text that reads like a movie name is still no url, so there is nothing to take.
    text.setText(QStringLiteral("r1.mov"));
    EXPECT_FALSE(ReelDropVerdict::accepts(text));
    // The callback fails the test if it is reached at all.
    EXPECT_FALSE(ReelDropVerdict::drop(text, [](const QList<QUrl>&) { FAIL(); }));
}

TEST_F(ReelIntakeTest, OpenPanelFilterDisablesRefusedFilesOnly) {
    for (const char* name : {"r1.mov", "still.png", "notes.txt", "noext"}) touch(at(QString::fromLatin1(name)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x.png")));
    QFileSystemModel files;
    // Declared after its source model, so it is destroyed first and never outlives the model it
    // reads.
    ReelOpenPanelFilter filter;
    filter.setSourceModel(&files);
    bool loaded = false;
    // Connected before setRootPath() starts the loading, so the signal can't be missed. It names
    // the folder that was read, hence the comparison.
    QObject::connect(&files, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
        if (path == dir.path()) loaded = true;
    });
    files.setRootPath(dir.path());
    // The proxy's indexes go stale while the folder loads: map the folder afresh each time.
    const auto folderIndex = [&] { return filter.mapFromSource(files.index(dir.path())); };
    // The model reads folders in the background, so the event loop must run here, for 5 seconds at
    // most. The 5 rows are the four files and the folder: refused files stay listed and are merely
    // disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded && filter.rowCount(folderIndex()) == 5; },
                                5000));
    const QModelIndex root = folderIndex();
    QMap<QString, bool> enabled;
    for (int row = 0; row < filter.rowCount(root); ++row) {
        for (int column = 0; column < filter.columnCount(root); ++column) {
            const QModelIndex index = filter.index(row, column, root);
            // The name comes from column 0 whatever the column being checked, since the other
            // columns show different data. It is the key for the whole row.
            const QString name = filter.index(row, 0, root).data().toString();
            const bool on = filter.flags(index).testFlag(Qt::ItemIsEnabled);
            // Every column of a row agrees.
            if (column > 0) {
                // Column 0 is visited first and has stored its state, which the later columns are
                // compared with.
                EXPECT_EQ(on, enabled.value(name)) << name.toStdString();
            }
            enabled[name] = on;
        }
    }
    const QMap<QString, bool> expected = {{QStringLiteral("r1.mov"), true},
                                          {QStringLiteral("still.png"), false},
                                          {QStringLiteral("notes.txt"), false},
                                          {QStringLiteral("noext"), true},
                                          {QStringLiteral("x.png"), true}};
    // Comparing whole maps also catches a row that is absent or unexpected, not just a wrong
    // state.
    EXPECT_EQ(enabled, expected);
}

}  // namespace
}  // namespace qv::ui
