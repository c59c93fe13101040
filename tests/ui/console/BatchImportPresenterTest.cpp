// The batch-import sheet's presenter and rows without a scene graph: counts and plurals, Import
// disabled without rows, the timecode binding (read, write, a missing row), the message line's
// priority, a refused row keeping its mark after its text is corrected, and edits that update
// the rows in place.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/console/BatchImportPresenter.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/ProTheme.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using Role = BatchImportListModel::Role;

// The id is left as BatchImportRow makes it, so a test that needs it reads it from the row before
// handing a copy over. The path only becomes a URL, whose last part is what the name role shows:
// "/movies/A.mov" reads "A.mov".
BatchImportRow row(const char* file, const char* tc = "01:00:00:00") {
    BatchImportRow r;
    r.url = QUrl::fromLocalFile(QString("/movies/") + file);
    r.info = VideoInfo("prores", "apcn", 1920, 1080, 25, 60, true, std::nullopt, false);
    r.tcText = tc;
    return r;
}

class BatchImportPresenterTest : public test::ConsoleFixture {
protected:
    std::unique_ptr<BatchImportPresenter> presenter;
    int imports = 0;
    int cancels = 0;

    void SetUp() override {
        buildConsole();
        // The cancel callback comes first and the import callback second. Both take no arguments,
        // so swapping them would still compile and each count would then hold the other's calls.
        // buildConsole has to run before this, because the presenter takes *shared.
        presenter = std::make_unique<BatchImportPresenter>(
            *shared, [this] { ++cancels; }, [this] { ++imports; });
    }

    QVariant data(int index, Role role) {
        return presenter->rows()->data(presenter->rows()->index(index), role);
    }
};

// One presenter sees all the cases, each replacing the list of the one before, so the texts must
// follow the controller's rows and not what was there when the presenter was made.
TEST_F(BatchImportPresenterTest, CountsAndPluralsCoverEveryRow) {
    struct Case {
        int rows;
        const char* count;
        const char* import;
        bool enabled;
    };
    const Case cases[] = {
        {0, "0 files", "Import 0 reels", false},
        {1, "1 file", "Import 1 reel", true},
        {2, "2 files", "Import 2 reels", true},
        {3, "3 files", "Import 3 reels", true},
    };
    QSignalSpy changed(presenter.get(), &BatchImportPresenter::countChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<BatchImportRow> rows;
        for (int i = 0; i < c.rows; ++i) rows.push_back(row("R.mov"));
        if (c.rows == 2) rows[1].errorText = QString("Invalid timecode");  // refused rows count
        shared->setBatchImportRows(rows);
        EXPECT_EQ(presenter->countText(), c.count);
        EXPECT_EQ(presenter->importLabel(), c.import);
        EXPECT_EQ(presenter->importEnabled(), c.enabled);
        EXPECT_EQ(presenter->rows()->rowCount(), c.rows);
    }
    // One signal for each list set, the first included: it replaces no rows with no rows and still
    // counts, so the signal tells of a new list, not of a different number.
    EXPECT_EQ(changed.count(), 4);
}

// Only cancel is one-shot: its second call is dropped, while primary runs the import callback each
// time there are rows. Two imports before it do not use up the cancel.
TEST_F(BatchImportPresenterTest, ImportWithoutRowsDoesNothingAndTheSheetStaysOpenForRetries) {
    presenter->primary();
    EXPECT_EQ(imports, 0);
    shared->setBatchImportRows({row("A.mov")});
    presenter->primary();
    presenter->primary();
    EXPECT_EQ(imports, 2) << "an import leaves later exits free";
    presenter->cancel();
    presenter->cancel();
    EXPECT_EQ(cancels, 1);
}

TEST_F(BatchImportPresenterTest, TheTimecodeBindingReadsAndWritesOneRow) {
    BatchImportRow a = row("A.mov", "01:00:00:00");
    BatchImportRow b = row("B.mov", "02:00:00:00");
    // Set before the write below, so that the test can tell a write that leaves the refusal alone
    // from one that clears it.
    b.errorText = QString("Overlaps another reel");
    shared->setBatchImportRows({a, b});

    // The binding is made from the row's id, not its index: b is the second row, and the write
    // must reach that one alone.
    auto binding = presenter->tcBinding(b.id);
    EXPECT_EQ(binding.get(), "02:00:00:00");
    binding.set("02:00:30:00");
    const std::vector<BatchImportRow>& rows = shared->batchImportRows();
    EXPECT_EQ(rows[1].tcText, "02:00:30:00");
    EXPECT_EQ(rows[1].errorText, std::optional<QString>("Overlaps another reel"))
        << "the refusal stays until the next import";
    EXPECT_EQ(rows[0].tcText, "01:00:00:00");

    // A random id matches neither row. Reading then gives an empty text and writing is dropped, so
    // both rows are checked for the values they had.
    auto missing = presenter->tcBinding(Uuid::random());
    EXPECT_EQ(missing.get(), "");
    missing.set("03:00:00:00");
    EXPECT_EQ(shared->batchImportRows()[0].tcText, "01:00:00:00");
    EXPECT_EQ(shared->batchImportRows()[1].tcText, "02:00:30:00");
}

TEST_F(BatchImportPresenterTest, TheMessageLineTakesTheFirstThatApplies) {
    struct Case {
        const char* name;
        bool error;
        bool resolution;
        bool hdr;
        const char* text;
        QColor color;
    };
    const QColor red = ProTheme::playheadRed(), orange = ProTheme::orange();
    // Each case drops the strongest reason of the one before, which lets the next show: refusal,
    // then size, then HDR. The refusal alone is red.
    const Case cases[] = {
        {"refused, different size, HDR", true, true, true, "Invalid timecode", red},
        {"different size and HDR", false, true, true,
         "Different resolution (will be stretched to fit)", orange},
        {"HDR", false, false, true, "HDR (shown as SDR everywhere)", orange},
        {"nothing to say", false, false, false, "", QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchImportRow r = row("A.mov");
        if (c.error) r.errorText = QString("Invalid timecode");
        r.resolutionMismatch = c.resolution;
        // The message follows this flag of the row: the info inside it is the same in all the
        // cases.
        r.isHDR = c.hdr;
        shared->setBatchImportRows({r});
        EXPECT_EQ(data(0, Role::MessageRole).toString(), c.text);
        // With nothing to say the expected colour is an invalid QColor. An empty variant also
        // converts to one, so the model may answer either way.
        EXPECT_EQ(data(0, Role::MessageColorRole).value<QColor>(), c.color);
        EXPECT_EQ(data(0, Role::RefusedRole).toBool(), c.error);
    }
}

TEST_F(BatchImportPresenterTest, RowTexts) {
    BatchImportRow r = row("R1_PICTURE_LOCK_v03.mov");
    r.info.width = 3840;
    r.info.height = 2160;
    // A float cannot hold 29.97 exactly. The info line must still show two decimals here, and none
    // for the whole rate of 25 checked at the end.
    r.info.frameRate = 29.97f;
    r.dropFrame = true;
    shared->setBatchImportRows({r});
    EXPECT_EQ(data(0, Role::NameRole).toString(), "R1_PICTURE_LOCK_v03.mov");
    EXPECT_EQ(data(0, Role::InfoRole).toString(), "3840×2160 · 29.97fps");
    EXPECT_EQ(data(0, Role::TcTextRole).toString(), "01:00:00:00");
    EXPECT_TRUE(data(0, Role::DropFrameRole).toBool());
    // The id in this text form is what editTimecode takes back to find the row.
    EXPECT_EQ(data(0, Role::RowIdRole).toString(), QString::fromStdString(r.id.text()));
    EXPECT_EQ(BatchImportListModel::infoLine(row("A.mov").info), "1920×1080 · 25fps");
}

TEST_F(BatchImportPresenterTest, ACorrectedRefusedRowKeepsItsMarkAndIsUpdatedInPlace) {
    // The text and its refusal are both put in by hand, since setting the rows does not judge the
    // timecode.
    BatchImportRow r = row("A.mov", "99:99:99:99");
    r.errorText = QString("Invalid timecode");
    shared->setBatchImportRows({r, row("B.mov")});
    // Both spies start after the first list is in place, so they count only what the edit and the
    // later list cause.
    QSignalSpy reset(presenter->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(presenter->rows(), &QAbstractItemModel::dataChanged);

    // The edit goes by way of the controller's rows and comes back through the model: one changed
    // field gives one dataChanged and no reset, and the error text is carried along.
    presenter->editTimecode(QString::fromStdString(r.id.text()), "01:00:00:00");
    EXPECT_EQ(data(0, Role::TcTextRole).toString(), "01:00:00:00");
    EXPECT_TRUE(data(0, Role::RefusedRole).toBool());
    EXPECT_EQ(data(0, Role::MessageRole).toString(), "Invalid timecode");
    EXPECT_EQ(reset.count(), 0) << "a row's field keeps its focus while the user types";
    EXPECT_EQ(changed.count(), 1);

    // The import keeps only the refused rows: another list.
    shared->setBatchImportRows({row("C.mov")});
    // Going from two rows to one different row cannot be told as a change of fields, so the model
    // resets, once.
    EXPECT_EQ(reset.count(), 1);
}

}  // namespace
}  // namespace qv::ui
