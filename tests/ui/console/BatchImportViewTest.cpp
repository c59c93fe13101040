// The batch-import sheet on the display, driven with real key events: Return in a row's field
// imports once, Escape cancels, a long name is shortened in the middle, more rows than fit
// scroll between a header and a footer that stay; pictures in build/test-output.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <vector>

#include "app/ui/console/BatchImportPresenter.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

// Shows the sheet in a real window and drives it from the outside. show() puts the rows into the
// controller, loads this scene and hands a presenter to the SheetPresentation, which SheetHost
// turns into visible items. The tests then find those items by object name, send clicks and keys
// through the harness, and read the result from the callbacks' counts, the items' properties or
// the controller's rows. Work in the window is not immediate, so a test waits for a condition, or
// for a short fixed time where it expects nothing to happen.
const char* kHostScene = R"(
    import QtQuick
    import Quorvelle.Ui
    Rectangle {
        id: window
        required property SheetPresentation presentation
        color: ProTheme.chrome
        SheetHost { presentation: window.presentation }
    })";

BatchImportRow row(const QString& file, bool refused = false, bool resolution = false,
                   bool hdr = false) {
    BatchImportRow r;
    r.url = QUrl::fromLocalFile(QStringLiteral("/movies/") + file);
    // The HDR flag goes into the info and, below, into the row itself, so the two agree.
    r.info = VideoInfo("prores", "apcn", 1920, 1080, 25, 600, true, std::nullopt, hdr);
    r.tcText = QStringLiteral("01:00:00:00");
    if (refused) r.errorText = QStringLiteral("Overlaps another reel");
    r.resolutionMismatch = resolution;
    r.isHDR = hdr;
    return r;
}

class BatchImportViewTest : public test::ConsoleFixture {
protected:
    std::unique_ptr<SheetPresentation> presentation;
    std::unique_ptr<ViewHarness> harness;
    int imports = 0;
    int cancels = 0;

    void SetUp() override {
        buildConsole();
        presentation = std::make_unique<SheetPresentation>();
    }
    // Warnings are read while the harness still exists, and only if the test called show(). After
    // the view, the presentation goes with the presenter it was given, and the controller last,
    // since the presenter refers to its rows.
    void TearDown() override {
        if (harness) {
            EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warningsText().toStdString();
        }
        harness.reset();  // the view goes before its presenter and rows
        presentation.reset();
        controller.reset();
    }

    // Returns true once the sheet is laid out. A scene that fails to load is reported here with
    // its error; a sheet that never gets a height only gives false, so callers assert the result.
    bool show(std::vector<BatchImportRow> rows, QSize size = QSize(760, 820)) {
        shared->setBatchImportRows(std::move(rows));
        harness = std::make_unique<ViewHarness>();
        // The scene declares presentation as a required property, so it has to be given while
        // loading; setting it afterwards would be too late.
        if (!harness->showSource(kHostScene, size,
                                 {{QStringLiteral("presentation"),
                                   QVariant::fromValue(presentation.get())}})) {
            ADD_FAILURE() << harness->error().toStdString();
            return false;
        }
        // The presentation takes ownership of the presenter. The rows were set before this, so the
        // sheet is built with them already there.
        presentation->present(std::make_unique<BatchImportPresenter>(
            *shared, [this] { ++cancels; }, [this] { ++imports; }));
        // The loader exists before its item does, and the item before it has a size. Clicks and
        // positions mean nothing until the height is above zero.
        return harness->waitFor([&] {
            QQuickItem* loader = harness->find(QStringLiteral("sheetLoader"));
            QQuickItem* sheet = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
            return sheet && sheet->height() > 0;
        });
    }
    // A missing item is reported by name, then returned as null: ASSERT cannot be used in a
    // function that returns a value.
    QQuickItem* find(const char* name) {
        QQuickItem* item = harness->find(QString::fromUtf8(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // Walks the visual tree breadth first from the window's content. Hidden items are included,
    // which the check of an untinted row needs. Tests use an index into the result as a row
    // number, which holds while the items lie in row order.
    std::vector<QQuickItem*> findAll(const char* name) {
        std::vector<QQuickItem*> found;
        QList<QQuickItem*> queue{harness->window()->contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem* item = queue.takeFirst();
            if (item->objectName() == QLatin1String(name)) found.push_back(item);
            queue.append(item->childItems());
        }
        return found;
    }
    // The window may have lost the display's keyboard to tests running beside this one.
    void focus(QQuickItem* field) {
        ASSERT_TRUE(harness->activate());
        harness->click(field);
        // Keys go to the item with the focus, so typing must wait for the click to take effect. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(harness->waitFor([&] { return field->hasFocus(); }, 5000));
    }
    void key(Qt::Key k) { ASSERT_TRUE(harness->key(k)); }
};

TEST_F(BatchImportViewTest, ReturnInAFieldImportsOnceAndEscapeCancels) {
    ASSERT_TRUE(show({row("A.mov"), row("B.mov")}));
    QQuickItem* field = findAll("rowTimecodeField").at(1);
    focus(field);
    key(Qt::Key_Return);
    EXPECT_TRUE(harness->waitFor([&] { return imports > 0; }));
    // The wait above ends at the first import. This pause gives a second one, from the sheet's
    // default button, time to arrive before the exact count is checked.
    harness->wait(50);
    EXPECT_EQ(imports, 1) << "the field takes Return: the sheet's default does not fire again";

    // Sent with the field still focused and after an import, so it also shows that the sheet is
    // still open and that the field lets Escape through.
    key(Qt::Key_Escape);
    EXPECT_TRUE(harness->waitFor([&] { return cancels == 1; }));
    EXPECT_EQ(imports, 1);
}

TEST_F(BatchImportViewTest, TheImportButtonIsOffWithoutRows) {
    ASSERT_TRUE(show({}));
    EXPECT_FALSE(find("batchImport")->isEnabled());
    EXPECT_EQ(find("batchImport")->property("text").toString(), "Import 0 reels");
    key(Qt::Key_Return);
    // An import that must not happen gives nothing to wait for, so a fixed time stands in.
    harness->wait(50);
    EXPECT_EQ(imports, 0);
}

TEST_F(BatchImportViewTest, ALongNameIsShortenedInTheMiddle) {
    ASSERT_TRUE(show({row(QStringLiteral("R4_FINAL_PICTURE_LOCK_CONFORMED_FOR_DUB_STAGE_WITH_"
                                         "CHANGES_FROM_THE_LAST_SCREENING_v12.mov")),
                      row("B.mov")}));
    const std::vector<QQuickItem*> names = findAll("rowName");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0]->property("truncated").toBool());
    EXPECT_EQ(names[0]->property("elide").toInt(), int(Qt::ElideMiddle)) << "the extension stays";
    // The short name is the control: it shows that truncated depends on the text, not on the style
    // of the row.
    EXPECT_FALSE(names[1]->property("truncated").toBool());
    // The name stops short of the timecode box.
    QQuickItem* box = findAll("rowTimecodeBox").at(0);
    // Name and box are compared in scene coordinates, as each item's own x counts from its parent.
    // The point (width, 0) is the name's right edge.
    EXPECT_LE(names[0]->mapToScene(QPointF(names[0]->width(), 0)).x(),
              box->mapToScene(QPointF(0, 0)).x());
    harness->grabTo(QStringLiteral("batch-import-long-name"));
}

TEST_F(BatchImportViewTest, MoreRowsThanFitScrollBetweenAFixedHeaderAndFooter) {
    std::vector<BatchImportRow> rows;
    // R3 is refused, R5 has another resolution and R6 is HDR, so the pictures show each message
    // among plain rows.
    for (int i = 0; i < 14; ++i)
        rows.push_back(row(QStringLiteral("R%1_PICTURE.mov").arg(i + 1), i == 2, i == 4, i == 5));
    ASSERT_TRUE(show(rows));
    QQuickItem* list = find("batchRowList");
    EXPECT_EQ(list->height(), BatchImportPresenter::kListMaxHeight);
    // Without content taller than the list, the scroll below would move nothing and the fixed
    // header and footer would prove nothing.
    EXPECT_GT(list->property("contentHeight").toReal(), list->height());
    const QPointF titleAt = find("batchTitle")->mapToScene(QPointF(0, 0));
    const QPointF countAt = find("batchCount")->mapToScene(QPointF(0, 0));
    harness->grabTo(QStringLiteral("batch-import-many-rows"));

    // The content's height less the list's is the furthest offset, which brings the last row to
    // the bottom edge.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    harness->wait(30);
    EXPECT_EQ(find("batchTitle")->mapToScene(QPointF(0, 0)), titleAt);
    EXPECT_EQ(find("batchCount")->mapToScene(QPointF(0, 0)), countAt);
    EXPECT_EQ(find("batchCount")->property("text").toString(), "14 files");
    harness->grabTo(QStringLiteral("batch-import-scrolled"));
}

TEST_F(BatchImportViewTest, ARefusedRowKeepsItsTintAndOutlineWhileCorrected) {
    ASSERT_TRUE(show({row("A.mov", true), row("B.mov")}));
    QQuickItem* tint = findAll("refusedTint").at(0);
    QQuickItem* box = findAll("rowTimecodeBox").at(0);
    EXPECT_TRUE(tint->isVisible());
    EXPECT_FALSE(findAll("refusedTint").at(1)->isVisible());
    // Read from the item instead of named, so the test checks that the outline does not change,
    // whatever its colour is.
    const QColor outline = box->property("strokeColor").value<QColor>();

    QQuickItem* field = findAll("rowTimecodeField").at(0);
    focus(field);
    // In a plain text field "01:00:00:00" becomes "01:00:00:0" and then "01:00:00:05". The wait
    // below accepts any text that differs from the first, so it may end before the last key has
    // been handled.
    for (Qt::Key k : {Qt::Key_End, Qt::Key_Backspace, Qt::Key_5}) key(k);
    ASSERT_TRUE(
        harness->waitFor([&] { return shared->batchImportRows()[0].tcText != "01:00:00:00"; }));
    // The row was updated in place: the same field, still holding the focus.
    ASSERT_EQ(findAll("rowTimecodeField").at(0), field);
    // The pointer may be used here because the ASSERT above has just found the same item in the
    // scene; a rebuilt row would have left it dangling.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(findAll("refusedTint").at(0)->isVisible());
    // Tint, box and message are looked up anew, so the checks hold for what is in the scene now
    // and not for items kept from before the edit.
    EXPECT_EQ(findAll("rowTimecodeBox").at(0)->property("strokeColor").value<QColor>(), outline);
    EXPECT_EQ(findAll("rowMessage").at(0)->property("text").toString(), "Overlaps another reel");
    harness->grabTo(QStringLiteral("batch-import-refused-corrected"));
}

}  // namespace
}  // namespace qv::ui
