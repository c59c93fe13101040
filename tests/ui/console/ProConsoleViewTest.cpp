// The console's root view under Xvfb: its columns at two window widths with stand-ins in its
// slots, the header's double-click zoom, the wordmark and the logo, the help and settings
// buttons, the footer's playing state, and pictures of the console and of its chips in each
// state.

#include <gtest/gtest.h>

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/PictureItem.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/SymbolIcon.h"
#include "app/ui/kit/UiEngine.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;

// A logo drawn for the test: a blue-to-orange band with a white frame, 2.5:1 like the box the
// header draws it in.
QImage generatedLogo() {
    // 500 by 200 is the 2.5:1 shape.
    QImage image(500, 200, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the margin round the band then
    // stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Runs along x over the full width, so a pixel's colour tells how far right it lies. The logo
    // test relies on this to see that the picture is drawn and not mirrored.
    QLinearGradient gradient(0, 0, 500, 0);
    gradient.setColorAt(0, QColor(40, 90, 220));
    gradient.setColorAt(1, QColor(240, 150, 40));
    painter.fillRect(QRect(10, 40, 480, 120), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawRect(QRect(10, 40, 480, 120));
    return image;
}

// A test calls prepare() first, then component() for whatever it puts in the slots, then show().
// The components need the harness's engine and the view needs the controller, so the order cannot
// be changed.
class ProConsoleViewTest : public test::ModelFixture {
protected:
    test::AlwaysShownConsole visibility;
    AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<ProConsoleController> controller;
    std::unique_ptr<ViewHarness> harness;
    // Components handed to the view's slots; they outlive the view.
    std::vector<std::unique_ptr<QQmlComponent>> components;

    // Only the model is built here. The controller waits for prepare(), since the logo it is given
    // differs from test to test.
    void SetUp() override { build(); }
    // Spelled out because the default order would be wrong: members are destroyed in reverse order
    // of declaration, so the components would go first, while the view still uses them.
    void TearDown() override {
        harness.reset();  // the view goes before its controller
        controller.reset();
        components.clear();
    }

    QQmlComponent* component(const char* source) {
        auto made = std::make_unique<QQmlComponent>(&harness->engine().qml());
        // The source is the string itself; the URL only gives error messages a name and relative
        // paths a base.
        made->setData(source, QUrl(QStringLiteral("qrc:/test/Slot.qml")));
        // EXPECT and not ASSERT, which can only be used in a function returning void. The same
        // holds in show() and find().
        EXPECT_TRUE(made->isReady()) << made->errorString().toStdString();
        // The vector owns the component and the caller gets a plain pointer. It stays good when
        // the vector grows, since only the unique_ptrs move.
        components.push_back(std::move(made));
        return components.back().get();
    }

    // Builds the harness first, so that slot components can be made in its engine.
    void prepare(BrandLogo& logo) {
        harness = std::make_unique<ViewHarness>();
        // Takes the logo of the test, so that one fixture serves both the wordmark and the
        // picture.
        controller = std::make_unique<ProConsoleController>(*model, visibility, a11y, logo);
    }
    bool show(QSize size, QVariantMap properties = {}) {
        // Inserted last, so it replaces any "controller" among the given properties.
        properties.insert(QStringLiteral("controller"), QVariant::fromValue(controller.get()));
        const bool shown =
            harness->show(UiEngine::viewUrl(QStringLiteral("ProConsoleView")), size, properties);
        EXPECT_TRUE(shown) << harness->error().toStdString();
        // Returned as well as checked, so that a test can ASSERT on it and stop before searching a
        // view that never loaded.
        return shown;
    }
    QQuickItem* find(const char* name) {
        QQuickItem* item = harness->find(QString::fromUtf8(name));
        // Records the name that was not found; the null is still returned to the caller.
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // Text colours come back from the scene in 8 bits per channel.
    QRgb textColor(const char* name) { return find(name)->property("color").value<QColor>().rgb(); }
    QString text(const char* name) { return find(name)->property("text").toString(); }
};

TEST_F(ProConsoleViewTest, ColumnsAtTwoWindowWidths) {
    prepare(noLogo);
    // The object names let the test find what it put in the slots and measure it there.
    const char* preview = R"(
        import QtQuick
        Rectangle { objectName: "previewStandIn"; color: "#203040" })";
    // 1400 is taller than both windows, so the column's limits are tested against content that
    // would outgrow them.
    const char* control = R"(
        import QtQuick
        Rectangle { objectName: "controlStandIn"; color: "#304020"; implicitHeight: 1400 })";
    // Declares playing because the console sets that property on whatever fills the footer slot.
    const char* footer = R"(
        import QtQuick
        import Quorvelle.Ui
        ProText { objectName: "footerStandIn"; property bool playing; text: "Footer read-outs" })";
    // The narrow and the wide window differ only in what the preview gets: the control column
    // stays at 300 in both.
    for (QSize size : {QSize(1010, 600), QSize(1600, 900)}) {
        SCOPED_TRACE(size.width());
        // The same harness shows the view again for the second size, with components made anew for
        // it.
        ASSERT_TRUE(show(size, {{"previewPane", QVariant::fromValue(component(preview))},
                                {"controlPane", QVariant::fromValue(component(control))},
                                {"footerReadouts", QVariant::fromValue(component(footer))}}));
        // The rectangles are in scene coordinates, so items from different branches of the tree
        // can be compared directly.
        const QRectF header = test::sceneRect(find("consoleHeader"));
        const QRectF footerBar = test::sceneRect(find("footerBar"));
        const QRectF column = test::sceneRect(find("controlColumn"));
        const QRectF previewArea = test::sceneRect(find("previewStandIn"));
        const QRectF controlArea = test::sceneRect(find("controlStandIn"));

        EXPECT_EQ(header.topLeft(), QPointF(0, 0));
        EXPECT_EQ(header.width(), size.width());
        EXPECT_EQ(footerBar.bottom(), size.height());
        EXPECT_EQ(footerBar.width(), size.width());
        // The control column: exactly 300, at the right edge, between the two dividers.
        EXPECT_EQ(column.width(), 300);
        EXPECT_EQ(column.right(), size.width());
        // The 1 here and at the bottom is the divider, which belongs to neither side.
        EXPECT_EQ(column.top(), header.bottom() + 1);
        EXPECT_EQ(column.bottom(), footerBar.top() - 1);
        EXPECT_EQ(controlArea.width(), 300);
        // The preview column takes the rest, less its padding of 14 and the divider.
        EXPECT_EQ(previewArea.left(), 14);
        EXPECT_EQ(previewArea.top(), header.bottom() + 1 + 14);
        // At a width of 1010 this is 1010 - 300 - 1 - 14 = 695, so the preview is 681 wide; at
        // 1600 it is 1285, so 1271 wide.
        EXPECT_EQ(previewArea.right(), size.width() - 300 - 1 - 14);
        EXPECT_EQ(previewArea.bottom(), footerBar.top() - 1 - 14);
        // The footer's padding: 16 on the left, 8 above and below.
        const QRectF readouts = test::sceneRect(find("footerStandIn"));
        EXPECT_EQ(readouts.left(), 16);
        // The height comes from the content: 8 above and 8 below make the 16.
        EXPECT_EQ(footerBar.height(), readouts.height() + 16);

        const QImage picture = harness->grab();
        EXPECT_EQ(pixelAt(picture, {header.center().x(), 3}).rgb(), ProTheme::chrome().rgb());
        // x = 5 falls within the preview's padding of 14, where only the window's background can
        // show.
        EXPECT_EQ(pixelAt(picture, {5, (header.bottom() + footerBar.top()) / 2}).rgb(),
                  ProTheme::bg().rgb());
        EXPECT_EQ(pixelAt(picture, {column.center().x(), column.top() + 20}),
                  QColor("#304020"));
        harness->grabTo(QStringLiteral("console-slots-%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST_F(ProConsoleViewTest, FooterReadOutsReceiveThePlayingState) {
    prepare(noLogo);
    // Its own default is true, so the false found below can only have been set by the console.
    const char* footer = R"(
        import QtQuick
        import Quorvelle.Ui
        ProText { objectName: "readouts"; property bool playing: true
                  text: playing ? "Playing" : "Stopped" })";
    ASSERT_TRUE(show({1010, 600}, {{"footerReadouts", QVariant::fromValue(component(footer))}}));
    QQuickItem* readouts = find("readouts");
    EXPECT_FALSE(readouts->property("playing").toBool()) << "no router";

    auto router = std::make_shared<test::RecordingReelRouter>();
    // The router's field is set before the model's playing state, because only the model's change
    // sends a notice. The other way round, the footer would ask too early and keep the old answer.
    model->setReelRouter(router);
    router->playing = true;
    Access::setIsPlaying(*model, true);
    // Polled with a limit, so the view has time to take up the change.
    EXPECT_TRUE(harness->waitFor([&] { return readouts->property("playing").toBool(); }));
    // The same order as for starting: router first, then the model's notice.
    router->playing = false;
    Access::setIsPlaying(*model, false);
    EXPECT_TRUE(harness->waitFor([&] { return !readouts->property("playing").toBool(); }));
}

TEST_F(ProConsoleViewTest, DoubleClickOnTheHeaderZoomsTheConsolesWindow) {
    prepare(noLogo);
    ASSERT_TRUE(show({1010, 600}));
    QQuickWindow* window = harness->window();
    QQuickItem* background = find("headerBackground");
    QQuickItem* versionLabel = find("versionLabel");
    QQuickItem* subtitle = find("subtitle");
    // An empty spot of the bar, right of the brand.
    const QPointF empty = background->mapFromScene(
        QPointF(test::sceneRect(subtitle).right() + 60, test::sceneRect(subtitle).center().y()));
    // Read afresh from the window at each call, since the state changes between the checks.
    auto maximised = [&] { return window->windowStates().testFlag(Qt::WindowMaximized); };
    auto doubleClick = [&](QQuickItem* item, QPointF at) {
        // Takes a point in the item's own coordinates and turns it into the window's, which are
        // the scene's.
        const QPoint point = item->mapToScene(at).toPoint();
        QTest::mouseMove(window, point);
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, point);
        // Gives the window system time to carry out the change of state before it is read.
        harness->wait(50);
    };

    // Tried first, while the window is still normal: a single click that zoomed would be caught
    // here and not mistaken for the double click's work.
    harness->click(background, empty);
    harness->wait(50);
    EXPECT_FALSE(maximised()) << "a single click does nothing";

    doubleClick(background, empty);
    EXPECT_TRUE(maximised());

    // The version label takes no clicks: the double click reaches the bar below it.
    doubleClick(versionLabel, QPointF(versionLabel->width() / 2, versionLabel->height() / 2));
    // The window was maximised by the double click before, so a second one that reaches the bar
    // restores it. If the label had kept the click, the window would still be maximised.
    EXPECT_FALSE(maximised());
    // The reason the click passes through: an item that accepts no mouse buttons is skipped when
    // presses are delivered.
    EXPECT_TRUE(versionLabel->acceptedMouseButtons() == Qt::NoButton);
}

TEST_F(ProConsoleViewTest, WordmarkWithoutALogo) {
    prepare(noLogo);
    ASSERT_TRUE(show({1010, 600}));
    // Exactly one of the wordmark and the logo is shown; the logo test checks the opposite pair.
    EXPECT_TRUE(find("wordmark")->isVisible());
    EXPECT_FALSE(find("brandLogo")->isVisible());
    EXPECT_EQ(text("wordmarkLead") + text("wordmarkAccent") + text("wordmarkTail"),
              QStringLiteral("Quorvelle"));
    // The lead and the tail share a colour and the single accent letter between them is red, so
    // the three parts read as one word.
    EXPECT_EQ(textColor("wordmarkLead"), ProTheme::accentText().rgb());
    EXPECT_EQ(textColor("wordmarkAccent"), ProTheme::playheadRed().rgb());
    EXPECT_EQ(textColor("wordmarkTail"), ProTheme::accentText().rgb());
    EXPECT_EQ(textColor("wordmarkSuffix"), ProTheme::textPrimary().rgb());
    EXPECT_EQ(text("subtitle"), QStringLiteral("waveform overlaid video engine"));

    // One baseline for the product word; "Pro" 6.5 below it.
    const auto baseline = [&](const char* name) {
        // An item's baseline offset counts from its own top, so it is mapped to the scene before
        // two items are compared.
        QQuickItem* item = find(name);
        return item->mapToScene(QPointF(0, item->baselineOffset())).y();
    };
    EXPECT_DOUBLE_EQ(baseline("wordmarkAccent"), baseline("wordmarkLead"));
    EXPECT_DOUBLE_EQ(baseline("wordmarkTail"), baseline("wordmarkLead"));
    EXPECT_DOUBLE_EQ(baseline("wordmarkSuffix"), baseline("wordmarkLead") + 6.5);
    // The letters follow each other with no gap.
    EXPECT_DOUBLE_EQ(test::sceneRect(find("wordmarkAccent")).left(),
                     test::sceneRect(find("wordmarkLead")).right());

    const QImage header = harness->grab().copy(test::sceneRect(find("consoleHeader")).toRect());
    // QImage::save does not create missing folders.
    QDir().mkpath(ViewHarness::outputDir());
    EXPECT_TRUE(header.save(ViewHarness::outputDir() + "/console-header-wordmark.png"));
}

TEST_F(ProConsoleViewTest, LogoTakesItsLayoutBoxAndOverflowsIt) {
    // Removed with its contents when the test body ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("quorvelle_logo.png"));
    ASSERT_TRUE(generatedLogo().save(file, "PNG"));
    // The lambda holds its own copy of the path and reads the file when the logo is looked up, so
    // the image passes through a real PNG file.
    BrandLogo logo([file] { return QImage(file, "PNG"); });
    prepare(logo);
    ASSERT_TRUE(show({1010, 600}));

    QQuickItem* box = find("brandLogo");
    auto* picture = qobject_cast<PictureItem*>(find("brandLogoPicture"));
    // A null would mean that the item is missing or of another type; the size checks below need it
    // to be valid.
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(find("wordmark")->isVisible());
    EXPECT_TRUE(find("subtitle")->isVisible());
    // The layout box is smaller than the picture drawn in it. The picture is 281.25 by 112.5,
    // which keeps the 2.5:1 shape, and the box is 50.15625 narrower and 46.8675 lower. The whole
    // difference in width goes to the left; the difference in height is halved, 23.43375 above and
    // as much below.
    EXPECT_DOUBLE_EQ(box->width(), 231.09375);
    EXPECT_DOUBLE_EQ(box->height(), 65.6325);
    EXPECT_DOUBLE_EQ(picture->width(), 281.25);
    EXPECT_DOUBLE_EQ(picture->height(), 112.5);
    EXPECT_DOUBLE_EQ(picture->x(), -50.15625);
    EXPECT_DOUBLE_EQ(picture->y(), -23.43375);
    // Flush with the box on the right: it overflows only on the left, top and bottom.
    EXPECT_DOUBLE_EQ(picture->x() + picture->width(), box->width());
    // The item keeps the image at its full 500 by 200; scaling is left to the drawing.
    EXPECT_EQ(picture->image().size(), QSize(500, 200));
    // The subtitle sits 8 under the box, not under the picture.
    EXPECT_DOUBLE_EQ(test::sceneRect(find("subtitle")).top(), test::sceneRect(box).bottom() + 8);

    const QImage header = harness->grab().copy(test::sceneRect(find("consoleHeader")).toRect());
    EXPECT_TRUE(header.save(ViewHarness::outputDir() + "/console-header-logo.png"));
    // The picture is drawn: the gradient's orange end lies right of the box's centre.
    const QRectF drawn = test::sceneRect(picture);
    // 40 left of the edge in a picture drawn at 281.25 / 500 = 0.5625 is about 71 pixels in the
    // image, so x is about 429 of 500. The gradient there is some 86 % orange, with red near 212
    // and blue near 66, well clear of both limits. The header starts at the scene's origin, so
    // scene positions serve for the cropped image too.
    const QColor right = pixelAt(header, {drawn.right() - 40, drawn.center().y()});
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(right.blue(), 100);
}

TEST_F(ProConsoleViewTest, HelpAndSettingsButtonsToggleTheirWindowAndSymbol) {
    prepare(noLogo);
    ASSERT_TRUE(show({1010, 600}));
    struct Case {
        const char* button;
        bool (WaveformViewModel::*get)() const;
        const char* off;
        const char* on;
        const char* hint;
    };
    const Case cases[] = {
        {"helpButton", &WaveformViewModel::helpVisible, "questionmark.circle",
         "questionmark.circle.fill", "helpHint"},
        {"settingsButton", &WaveformViewModel::settingsVisible, "gearshape", "gearshape.fill",
         "settingsHint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QQuickItem* button = find(c.button);
        // The icon's object name is the button's with "Icon" added, as in "helpButtonIcon".
        auto* icon = qobject_cast<SymbolIcon*>(find((std::string(c.button) + "Icon").c_str()));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), QString::fromUtf8(c.off));
        EXPECT_EQ(icon->tint(), ProTheme::textSecondary());
        EXPECT_FALSE(find(c.hint)->property("text").toString().isEmpty());

        harness->click(button);
        // The model changes within the click itself; the symbol is waited for below, as it follows
        // through the view.
        EXPECT_TRUE((model.get()->*c.get)());
        EXPECT_TRUE(harness->waitFor([&] { return icon->name() == QString::fromUtf8(c.on); }));
        // Read after the new symbol has arrived, so the tint belongs to the same state.
        EXPECT_EQ(icon->tint(), ProTheme::accent());
        harness->grabTo(QStringLiteral("console-header-%1-on").arg(QString::fromUtf8(c.button)));

        // Leave the double-click interval behind before clicking again.
        harness->wait(600);
        harness->click(button);
        EXPECT_FALSE((model.get()->*c.get)());
        EXPECT_TRUE(harness->waitFor([&] { return icon->name() == QString::fromUtf8(c.off); }));
        // Also parts this click from the first one on the next button.
        harness->wait(600);
    }
    // Checked after both buttons were clicked twice: had any pair of clicks counted as a double
    // click on the bar, the window could be maximised now.
    EXPECT_FALSE(harness->window()->windowStates().testFlag(Qt::WindowMaximized))
        << "a click on a button is not a click on the bar";
}

TEST_F(ProConsoleViewTest, ChipsInEachState) {
    prepare(noLogo);
    ASSERT_TRUE(show({1010, 600}));
    struct Case {
        // Also part of the picture's file name, hence the hyphens and no spaces.
        const char* name;
        bool connected;  // a plug-in connects (else: none has yet)
        bool dropped;    // then the connection drops for 1.5 s
        // Plug-in data is loaded after connecting and before any drop, so the last row loses a
        // plug-in whose waveform was ready and must hide that part.
        bool pluginData;
        std::optional<std::string> card;
        std::optional<std::string> mode;
        std::optional<CardHealth> health;
        const char* pluginText;
        const char* detail;  // empty: no waveform part
        const char* cardText;
        QColor cardColor;
    };
    // The rows go through a run's states in order: nothing there, connected without data, ready
    // with the card stopped, ready with it running, then the plug-in lost while the card reports
    // failures. The last is red on one chip and orange on the other, so the two are shown to be
    // independent.
    const Case cases[] = {
        {"not-connected-no-card", false, false, false, std::nullopt, std::nullopt, std::nullopt,
         "Plug-in · not connected", "", "No video card (optional)", ProTheme::playheadRed()},
        {"learn-needed-card", true, false, false, "DeckCard Mini", std::nullopt, std::nullopt,
         "Plug-in connected", "Learn needed", "DeckCard Mini", ProTheme::textSecondary()},
        {"ready-card-stopped", true, false, true, "DeckCard Mini", "1920×1080 · 25p",
         CardHealth{false, 0}, "Plug-in connected", "Waveform ready",
         "DeckCard Mini · 1920×1080 · 25p", ProTheme::textSecondary()},
        {"ready-card-running", true, false, true, "DeckCard Mini", "1920×1080 · 25p",
         CardHealth{true, 0}, "Plug-in connected", "Waveform ready",
         "DeckCard Mini · 1920×1080 · 25p", ProTheme::green()},
        {"lost-card-drops", true, true, true, "DeckCard Mini", "1920×1080 · 25p",
         CardHealth{true, 3}, "Plug-in · not connected", "", "DeckCard Mini · 1920×1080 · 25p",
         ProTheme::orange()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per state: "never connected" is a state of the run.
        harness.reset();
        // Torn down from the outside in: the view, then the controller, and only then is the model
        // they used replaced.
        controller.reset();
        build();
        controller = std::make_unique<ProConsoleController>(*model, visibility, a11y, noLogo);
        harness = std::make_unique<ViewHarness>();
        card->name = c.card;
        model->setDeckLinkModeDescription(c.mode);
        model->setDeckLinkHealth(c.health);
        // The footer's poll reads the card while the console is shown.
        card->health = c.health;
        if (c.connected) Access::setPluginConnected(*model, true);
        if (c.pluginData) model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
        if (c.dropped) {
            Access::setPluginConnected(*model, false);
            // Exactly the 1.5 s after which a drop is shown. It passes before the view exists, so
            // the view must open in the lost state without having seen the change.
            clock.advance(1'500'000'000);
        }
        ASSERT_TRUE(show({1010, 600}));

        EXPECT_EQ(text("pluginStatus"), QString::fromUtf8(c.pluginText));
        // An empty detail in the table stands for a hidden waveform part: its icon and text must
        // both be invisible, and the text is not compared.
        const bool waveform = *c.detail != '\0';
        EXPECT_EQ(find("pluginWaveformIcon")->isVisible(), waveform);
        EXPECT_EQ(find("pluginDetail")->isVisible(), waveform);
        if (waveform) {
            EXPECT_EQ(text("pluginDetail"), QString::fromUtf8(c.detail));
        }
        EXPECT_EQ(text("cardStatus"), QString::fromUtf8(c.cardText));
        EXPECT_EQ(textColor("cardStatus"), c.cardColor.rgb());
        // The icon takes the colour of the text beside it, so one expected colour serves both.
        EXPECT_EQ(qobject_cast<SymbolIcon*>(find("cardChipIcon"))->tint(), c.cardColor);

        // The chips sit right of the brand and do not run into the buttons.
        const QRectF plugin = test::sceneRect(find("pluginChip"));
        const QRectF cardChip = test::sceneRect(find("cardChip"));
        EXPECT_GT(plugin.left(), test::sceneRect(find("subtitle")).right());
        // A gap of at least 10 is wanted; the half unit allows for text widths that are not whole
        // numbers. The gap to the buttons below has a tolerance of 1.5.
        EXPECT_LE(plugin.right() + 10, cardChip.left() + 0.5);
        EXPECT_LE(cardChip.right() + 10, test::sceneRect(find("helpButton")).left() + 1.5);

        const QRectF header = test::sceneRect(find("consoleHeader"));
        // From 12 left of the first chip to the header's right edge: the 12 added to the width
        // makes up for the earlier start.
        const QImage chips = harness->grab().copy(
            QRectF(plugin.left() - 12, header.top(), header.right() - plugin.left() + 12,
                   header.height())
                .toRect());
        EXPECT_TRUE(
            chips.save(ViewHarness::outputDir() + "/console-chips-" + c.name + ".png"));
    }
}

TEST_F(ProConsoleViewTest, PicturesOfTheConsoleAtItsMinimumAndAWideSize) {
    prepare(noLogo);
    card->name = "DeckCard Mini";
    // Set before the view is first shown, so both pictures have the connected plug-in and the
    // named card.
    Access::setPluginConnected(*model, true);
    for (QSize size : {QSize(1010, 600), QSize(1600, 900)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(show(size));
        EXPECT_EQ(find("controlColumn")->width(), 300);
        // Only the leading letter is fixed, since the rest depends on the version set for the test
        // application.
        EXPECT_EQ(text("versionLabel").left(1), QStringLiteral("v"));
        // The version label sits in the bar's bottom-right corner, inside its padding.
        const QRectF header = test::sceneRect(find("consoleHeader"));
        const QRectF label = test::sceneRect(find("versionLabel"));
        // The padding is 16 at the side and 10 at the bottom, and must hold at both widths.
        EXPECT_EQ(label.right(), header.right() - 16);
        EXPECT_EQ(label.bottom(), header.bottom() - 10);
        // An empty result counts as a picture that was not written.
        EXPECT_FALSE(
            harness->grabTo(QStringLiteral("console-%1x%2").arg(size.width()).arg(size.height()))
                .isEmpty());
    }
}

}  // namespace
}  // namespace qv::ui
