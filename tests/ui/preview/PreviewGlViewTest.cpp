// The preview view on the real scene graph: frames provided on the render queue are shown
// aspect-fitted over the clear colour, held when the provider has none, and the drawable size is
// reported to the owner. The binary also runs with the basic render loop (tests/CMakeLists.txt).

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/preview/PreviewGlView.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

// A frame of one colour, with its top-left quarter in another when `corner` is valid; written
// row by row through the buffer's own stride (wider than width × 4 unless the width is a
// multiple of 16), so a picture read with the wrong stride shears the corner.
PixelBuffer solidFrame(int width, int height, QColor colour, QColor corner = QColor()) {
    PixelBuffer frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.row(y);
        for (int x = 0; x < width; ++x) {
            const QColor& c = corner.isValid() && x < width / 2 && y < height / 2 ? corner : colour;
            row[4 * x + 0] = uint8_t(c.blue());
            row[4 * x + 1] = uint8_t(c.green());
            row[4 * x + 2] = uint8_t(c.red());
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

// How long a wait may take on a loaded machine or under a sanitizer; waits end as soon as
// their condition holds.
constexpr int kViewPatienceMs = 15000;

const QColor kConsoleClear(10, 12, 15);
const QColor kFrameColour(200, 60, 40);
const QColor kCornerColour(40, 160, 60);

// What the owner of a view sees: provider calls, size reports, gone reports. The view's callbacks
// share the record with the owner: a size report the view posted before its window went may still
// be delivered after the owner (a test's local) has gone.
struct OwnerRecord {
    std::atomic<int> calls{0};
    std::function<PixelBuffer(int call)> answer;
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> sizes;
    int gone = 0;
};

struct Owner {
    std::shared_ptr<OwnerRecord> record = std::make_shared<OwnerRecord>();
    std::atomic<int>& calls = record->calls;
    std::function<PixelBuffer(int call)>& answer = record->answer;
    std::mutex& mutex = record->mutex;
    std::vector<std::pair<int64_t, int64_t>>& sizes = record->sizes;
    int& gone = record->gone;

    PreviewFrameSource source() {
        return PreviewFrameSource{
            [record = record](uint64_t) {
                return record->answer ? record->answer(++record->calls)
                                      : (++record->calls, PixelBuffer());
            },
            [record = record](int64_t w, int64_t h) {
                std::lock_guard lock(record->mutex);
                record->sizes.emplace_back(w, h);
            },
            [record = record] { ++record->gone; }};
    }
};

class PreviewGlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        SyncDiagnosticLog::clear();
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    static bool showEmpty(ViewHarness& harness, QSize size) {
        return harness.showSource("import QtQuick\nItem {}", size);
    }

    static std::vector<std::string> syncLines(std::string_view prefix) {
        std::ifstream in(SyncDiagnosticLog::path());
        std::vector<std::string> found;
        std::string line;
        while (std::getline(in, line)) {
            // "HH:mm:ss.SSS [+      123ms] " before each text.
            const size_t field = line.find("ms] ");
            if (field == std::string::npos) continue;
            const std::string text = line.substr(field + 4);
            if (text.starts_with(prefix)) found.push_back(text);
        }
        return found;
    }
};

TEST_F(PreviewGlViewTest, FramesAreAspectFittedOverTheClearColour) {
    struct Case {
        const char* picture;
        int width, height;
        QRectF expected;
        QPointF bar;  // a point of the bars
    };
    const Case cases[] = {
        {"PreviewGlView-letterbox", 1920, 1080, {0, 218.75, 1000, 562.5}, {500, 100}},
        {"PreviewGlView-pillarbox", 1080, 1920, {218.75, 0, 562.5, 1000}, {100, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        Owner owner;
        ViewHarness harness;
        ASSERT_TRUE(showEmpty(harness, QSize(1000, 1000))) << harness.error().toStdString();
        const PixelBuffer frame = solidFrame(c.width, c.height, kFrameColour, kCornerColour);
        owner.answer = [frame](int) { return frame; };
        auto* view = new PreviewGlView(QStringLiteral("console"), nullptr);
        view->setFrameSource(owner.source());
        view->setSize(QSizeF(1000, 1000));
        view->setParentItem(harness.root());
        ASSERT_TRUE(harness.waitFor([&] { return !view->frameRect().isEmpty(); }, kViewPatienceMs));
        EXPECT_EQ(view->frameRect(), c.expected);

        const QImage image = harness.grab();
        harness.grabTo(QString::fromLatin1(c.picture));
        // The top-left quarter is at the top left, its edge straight down to the middle.
        const QRectF r = c.expected;
        auto at = [&](double fx, double fy) {
            return pixelAt(image, {r.x() + fx * r.width(), r.y() + fy * r.height()});
        };
        EXPECT_LE(test::distance(at(0.25, 0.25), kCornerColour), 6);
        EXPECT_LE(test::distance(at(0.48, 0.45), kCornerColour), 6);
        EXPECT_LE(test::distance(at(0.52, 0.05), kFrameColour), 6);
        EXPECT_LE(test::distance(at(0.52, 0.45), kFrameColour), 6);
        EXPECT_LE(test::distance(at(0.25, 0.75), kFrameColour), 6);
        EXPECT_LE(test::distance(at(0.75, 0.75), kFrameColour), 6);
        EXPECT_LE(test::distance(pixelAt(image, c.bar), kConsoleClear), 3);
        // Just inside the picture's edge and just outside it.
        const QPointF inside =
            r.width() < 1000 ? QPointF(r.left() + 2, 700) : QPointF(700, r.top() + 2);
        const QPointF outside =
            r.width() < 1000 ? QPointF(r.left() - 2, 700) : QPointF(700, r.top() - 2);
        EXPECT_LE(test::distance(pixelAt(image, inside), kFrameColour), 6);
        EXPECT_LE(test::distance(pixelAt(image, outside), kConsoleClear), 3);
    }
}

TEST_F(PreviewGlViewTest, ClearColourFollowsTheLabelGivenAtCreation) {
    struct Case {
        const char* label;
        QColor expected;
    };
    const Case cases[] = {{"popout", QColor(0, 0, 0)},
                          {"console", kConsoleClear},
                          {"", kConsoleClear},
                          {"Popout", kConsoleClear}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ViewHarness harness;
        const QByteArray source = QByteArray(R"(
            import QtQuick
            import Quorvelle.Ui
            Item {
                PreviewGlView { objectName: "preview"; anchors.fill: parent; label: ")") +
                                  c.label + "\" }\n}";
        ASSERT_TRUE(harness.showSource(source, QSize(200, 120))) << harness.error().toStdString();
        auto* view = qobject_cast<PreviewGlView*>(harness.find(QStringLiteral("preview")));
        ASSERT_NE(view, nullptr);
        // Without a frame source the view only clears.
        harness.wait(100);
        EXPECT_LE(test::distance(pixelAt(harness.grab(), {100, 60}), c.expected), 3);
        // The label stays the one it was created with.
        view->setLabel(QStringLiteral("other"));
        EXPECT_EQ(view->label(), QString::fromLatin1(c.label));
    }
}

TEST_F(PreviewGlViewTest, LastFrameStaysWhenTheProviderHasNoMore) {
    Owner owner;
    ViewHarness harness;
    ASSERT_TRUE(showEmpty(harness, QSize(320, 180))) << harness.error().toStdString();
    const PixelBuffer frame = solidFrame(64, 36, kFrameColour);
    owner.answer = [frame](int call) { return call == 1 ? frame : PixelBuffer(); };
    auto* view = new PreviewGlView(QStringLiteral("popout"), nullptr);
    view->setFrameSource(owner.source());
    view->setSize(QSizeF(320, 180));
    view->setParentItem(harness.root());
    ASSERT_TRUE(harness.waitFor([&] { return owner.calls >= 8; }, kViewPatienceMs));
    harness.wait(50);
    EXPECT_LE(test::distance(pixelAt(harness.grab(), {160, 90}), kFrameColour), 6);
}

// What the owner puts after the view's next picture (a lost reel taken off once the gap frame
// shows) runs once a frame provided after the call has been swapped onto the screen.
TEST_F(PreviewGlViewTest, TheShownHookRunsOnceAFrameDrawnAfterItIsSwapped) {
    Owner owner;
    ViewHarness harness;
    ASSERT_TRUE(showEmpty(harness, QSize(320, 180))) << harness.error().toStdString();
    std::atomic<bool> switched{false};
    std::atomic<int> swaps{0};
    std::atomic<int> swapsBeforeNew{-1};
    owner.answer = [&](int call) {
        // A new picture every call, as a playing movie's; another colour once switched.
        const QColor corner(kFrameColour.red(), kFrameColour.green(),
                            kFrameColour.blue() + 1 + call % 2);
        if (!switched) return solidFrame(64, 36, kFrameColour, corner);
        int none = -1;
        swapsBeforeNew.compare_exchange_strong(none, swaps.load());
        return solidFrame(64, 36, kCornerColour, corner);
    };
    // Counted before the view hears of the swap (connected before the view joins the window).
    const auto counting = QObject::connect(
        harness.window(), &QQuickWindow::frameSwapped, harness.window(), [&] { ++swaps; },
        Qt::DirectConnection);
    auto* view = new PreviewGlView(QStringLiteral("console"), nullptr);
    view->setFrameSource(owner.source());
    view->setSize(QSizeF(320, 180));
    view->setParentItem(harness.root());
    ASSERT_TRUE(harness.waitFor([&] { return !view->frameRect().isEmpty(); }, kViewPatienceMs));
    ASSERT_TRUE(harness.waitFor([&] { return swaps >= 3; }, kViewPatienceMs));

    switched = true;
    int swapsWhenRun = -1;
    view->shownHook()([&] { swapsWhenRun = swaps.load(); });
    EXPECT_TRUE(harness.waitFor([&] { return swapsWhenRun >= 0; }, kViewPatienceMs));
    QObject::disconnect(counting);
    ASSERT_GE(swapsBeforeNew.load(), 0) << "no frame was asked for after the call";
    EXPECT_GT(swapsWhenRun, swapsBeforeNew.load()) << "ran before the new frame was swapped";
}

// A frame already on screen is not uploaded and rendered again: a held frame or a provider that
// gives the same buffer again leaves the window alone, while new frames are each rendered.
TEST_F(PreviewGlViewTest, SamePictureIsRenderedOnce) {
    struct Case {
        const char* name;
        bool newBufferEachCall;
        bool heldAfterFirst;  // the provider has nothing after its first frame
        bool rendersEveryFrame;
    };
    const Case cases[] = {
        {"same buffer every call", false, false, false},
        {"one frame, then none", false, true, false},
        // Each new picture differs (its corner), as a playing movie's do: a new buffer with the
        // same pixels counts as the same picture.
        {"a new picture every call", true, false, true},
    };
    constexpr int kCalls = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        ViewHarness harness;
        ASSERT_TRUE(showEmpty(harness, QSize(320, 180))) << harness.error().toStdString();
        const PixelBuffer frame = solidFrame(64, 36, kFrameColour);
        owner.answer = [&c, frame](int call) {
            if (c.heldAfterFirst && call > 1) return PixelBuffer();
            // One level more or less of blue in a quarter: another picture, the same colour.
            const QColor corner(kFrameColour.red(), kFrameColour.green(),
                                kFrameColour.blue() + 1 + call % 2);
            return c.newBufferEachCall ? solidFrame(64, 36, kFrameColour, corner) : frame;
        };
        auto* view = new PreviewGlView(QStringLiteral("console"), nullptr);
        view->setFrameSource(owner.source());
        view->setSize(QSizeF(320, 180));
        view->setParentItem(harness.root());
        ASSERT_TRUE(harness.waitFor([&] { return !view->frameRect().isEmpty(); }, kViewPatienceMs));
        // Counted from the first picture on: the window's own first frames are not the view's.
        harness.wait(100);
        std::atomic<int> swaps{0};
        const int callsBefore = owner.calls;
        const auto counting = QObject::connect(
            harness.window(), &QQuickWindow::frameSwapped, harness.window(), [&] { ++swaps; },
            Qt::DirectConnection);
        ASSERT_TRUE(harness.waitFor([&] { return owner.calls >= callsBefore + kCalls; },
                                    3 * kViewPatienceMs));
        harness.wait(50);
        QObject::disconnect(counting);
        if (c.rendersEveryFrame) {
            // Draws wait for the scene graph to take their frame, so each call but a few renders.
            EXPECT_GE(swaps.load(), kCalls / 2);
        } else {
            EXPECT_LE(swaps.load(), 1);
        }
        EXPECT_LE(test::distance(pixelAt(harness.grab(), {160, 90}), kFrameColour), 6);
    }
}

TEST_F(PreviewGlViewTest, DrawableSizeIsReportedOnceAndAgainInAnotherWindow) {
    Owner owner;
    ViewHarness first;
    ASSERT_TRUE(showEmpty(first, QSize(1400, 900))) << first.error().toStdString();
    auto* view = new PreviewGlView(QStringLiteral("console"), nullptr);
    view->setFrameSource(owner.source());
    view->setSize(QSizeF(1279.5, 719.5));
    view->setParentItem(first.root());
    auto sizes = [&] {
        std::lock_guard lock(owner.mutex);
        return owner.sizes;
    };
    using Sizes = std::vector<std::pair<int64_t, int64_t>>;
    ASSERT_TRUE(first.waitFor([&] { return !sizes().empty(); }, kViewPatienceMs));
    view->setSize(QSizeF(1279.5, 719.5));
    view->setSize(QSizeF(0, 720));
    first.wait(200);
    EXPECT_EQ(sizes(), (Sizes{{1280, 720}}));

    view->setSize(QSizeF(1279.5, 719.5));
    ViewHarness second;
    ASSERT_TRUE(showEmpty(second, QSize(1400, 900))) << second.error().toStdString();
    view->setParentItem(second.root());
    EXPECT_EQ(owner.gone, 1);
    ASSERT_TRUE(second.waitFor([&] { return sizes().size() == 2; }, kViewPatienceMs));
    EXPECT_EQ(sizes(), (Sizes{{1280, 720}, {1280, 720}}));
    EXPECT_FALSE(syncLines("CENTRAGE[console] vue=1280×720 | zone=1400×900").empty());
    // Going with the window is leaving it.
    delete view;
    EXPECT_EQ(owner.gone, 2);
}

TEST_F(PreviewGlViewTest, SlowProviderIsLoggedAsAnOutlier) {
    Owner owner;
    ViewHarness harness;
    ASSERT_TRUE(showEmpty(harness, QSize(320, 180))) << harness.error().toStdString();
    const PixelBuffer frame = solidFrame(64, 36, kFrameColour);
    owner.answer = [frame](int call) {
        if (call == 3) std::this_thread::sleep_for(12ms);
        return frame;
    };
    auto* view = new PreviewGlView(QStringLiteral("console"), nullptr);
    view->setFrameSource(owner.source());
    view->setSize(QSizeF(320, 180));
    view->setParentItem(harness.root());
    ASSERT_TRUE(harness.waitFor([&] { return owner.calls >= 6; }, kViewPatienceMs));
    bool slowProviderSeen = false;
    for (const std::string& line : syncLines("PreviewMTKView[console] draw OUTLIER | ")) {
        const size_t at = line.find("providerMs=");
        ASSERT_NE(at, std::string::npos) << line;
        if (std::stod(line.substr(at + 11)) >= 12.0) {
            slowProviderSeen = true;
            EXPECT_TRUE(line.ends_with(" | providerWasNil=false")) << line;
        }
    }
    EXPECT_TRUE(slowProviderSeen);
}

TEST_F(PreviewGlViewTest, SwapsFeedTheCadenceSummaryAndHidingStopsTheSource) {
    Owner owner;
    ViewHarness harness;
    ASSERT_TRUE(showEmpty(harness, QSize(320, 180))) << harness.error().toStdString();
    const PixelBuffer frame = solidFrame(64, 36, kFrameColour);
    owner.answer = [frame](int) { return frame; };
    auto* view = new PreviewGlView(QStringLiteral("console"), nullptr);
    view->setFrameSource(owner.source());
    view->setSize(QSizeF(320, 180));
    view->setParentItem(harness.root());
    ASSERT_TRUE(harness.waitFor([&] { return view->renderLoop()->isSourceRunning(); }, kViewPatienceMs));
    // Drawn frames reach the screen: swaps come back as presentations. A summary covers two
    // seconds, and on a loaded machine the first may close before the first swap came back, so
    // the test waits for one that counts presentations.
    std::string summary;
    const bool presented = harness.waitFor(
        [&] {
            for (const std::string& line : syncLines("CADENCE[console]")) {
                if (line.find("presentes=0 ") == std::string::npos &&
                    line.find("handler=0 ") == std::string::npos) {
                    summary = line;
                    return true;
                }
            }
            return false;
        },
        3 * kViewPatienceMs);
    const std::vector<std::string> summaries = syncLines("CADENCE[console]");
    ASSERT_TRUE(presented) << (summaries.empty() ? "no summary" : summaries.back());
    EXPECT_NE(summary.find(" lien=1 "), std::string::npos) << summary;

    harness.window()->hide();
    ASSERT_TRUE(harness.waitFor([&] { return !view->renderLoop()->isSourceRunning(); }, kViewPatienceMs));
    const int calls = owner.calls;
    harness.wait(100);
    EXPECT_EQ(owner.calls, calls);
    harness.window()->show();
    EXPECT_TRUE(harness.waitFor([&] { return owner.calls > calls; }, kViewPatienceMs));
}

}  // namespace
}  // namespace qv::ui
