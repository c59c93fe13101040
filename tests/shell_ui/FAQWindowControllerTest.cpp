// The help page window: built once on the first show and kept, its size, title and page; links
// followed only inside the page's folder, handed to the desktop for web and mail addresses, and
// dropped otherwise; without the page, the journal line and the online page each time; the page
// as a screen reader reads it, its links reached by Tab. A picture of the bundled page goes to
// build/test-output/.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/shell/FAQWindowController.h"
#include "app/shell/HelpPageView.h"
#include "app/ui/console/SourceCardController.h"
#include "app/ui/harness/ViewHarness.h"
#include "tests/ui/AccessibleEventLog.h"

namespace qv {
namespace {

using Action = FAQWindowController::LinkAction;

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The journal's lines while it lives.
class JournalCapture {
public:
    JournalCapture() {
        lines_ = &lines;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                              const QString& text) { lines_->append(text); });
    }
    ~JournalCapture() {
        qInstallMessageHandler(previous_);
        lines_ = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_;
};

class FAQWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        faq = dir.filePath("resources/FAQ");
        QByteArray page = "<html><body><h1>Help</h1><a href=\"other.html\">other</a>";
        for (int i = 0; i < 200; ++i) page += "<p>line</p>";
        page += "</body></html>";
        write(faq + "/faq.html", page);
        write(faq + "/other.html", "<html><body>Other page</body></html>");
        write(dir.filePath("outside.html"), "<html><body>Outside</body></html>");
        QFile::link(dir.filePath("outside.html"), faq + "/escape.html");
    }
    std::unique_ptr<FAQWindowController> make(QStringList folders) {
        FAQWindowController::Options options;
        options.resourceFolders = std::move(folders);
        options.onlineFAQ = QUrl(QStringLiteral("https://help.example.invalid/faq"));
        options.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        return std::make_unique<FAQWindowController>(QStringLiteral("pro"),
                                                     FAQWindowController::kTitle, options);
    }

    QTemporaryDir dir;
    QString faq;
    std::vector<QUrl> opened;
};

TEST_F(FAQWindowControllerTest, TheFirstShowBuildsOnceAndTheNextReloadsNothing) {
    auto controller = make({dir.filePath("nothing here"), dir.filePath("resources")});
    EXPECT_EQ(controller->window(), nullptr);
    controller->show();
    QTextBrowser* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvelle Pro Help"));
    EXPECT_EQ(window->size(), QSize(980, 820));
    EXPECT_EQ(window->minimumSize(), QSize(560, 420));
    EXPECT_EQ(window->source().toLocalFile(), QFileInfo(faq + "/faq.html").canonicalFilePath());
    EXPECT_EQ(QUrlQuery(window->source()).queryItemValue(QStringLiteral("produit")),
              QStringLiteral("pro"));
    EXPECT_FALSE(window->openLinks());
    EXPECT_TRUE(opened.empty());

    // Scrolled, closed and asked for again: the same window, page and place.
    window->verticalScrollBar()->setValue(120);
    int reloads = 0;
    QObject::connect(window, &QTextBrowser::sourceChanged, [&] { ++reloads; });
    window->close();
    controller->show();
    EXPECT_EQ(controller->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(window->verticalScrollBar()->value(), 120);
}

// On the screen it is shown on, whatever its size (ctest runs this on a 1366 x 768 screen and a
// 2560 x 1600 one at scale 2 as well): the whole frame, title bar included, within the screen's
// available area, as large as fits. Escape closes it.
TEST_F(FAQWindowControllerTest, TheWindowFitsItsScreenAndEscapeClosesIt) {
    auto controller = make({dir.filePath("resources")});
    controller->show();
    QTextBrowser* window = controller->window();
    ASSERT_NE(window, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto framed = [&] {
        QCoreApplication::processEvents();
        const QMargins margins = window->windowHandle()->frameMargins();
        return window->isVisible() && margins.top() > 0 && area.contains(window->frameGeometry());
    };
    QElapsedTimer timer;
    timer.start();
    while (!framed() && timer.elapsed() < 5000) QTest::qWait(10);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame at " << frame.x() << "," << frame.y() << " size "
                                      << frame.width() << "x" << frame.height() << " on "
                                      << area.width() << "x" << area.height();
    const QMargins margins = window->windowHandle()->frameMargins();
    EXPECT_EQ(window->width(), std::min(980, area.width() - margins.left() - margins.right()));
    EXPECT_EQ(window->height(), std::min(820, area.height() - margins.top() - margins.bottom()));

    window->activateWindow();
    timer.restart();
    while (!window->isActiveWindow() && timer.elapsed() < 5000) QTest::qWait(10);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FAQWindowControllerTest, LinksStayOnlyInsideThePagesFolder) {
    const QString folder = QFileInfo(faq).canonicalFilePath();
    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    struct Case {
        const char* what;
        QUrl link;
        Action expected;
    };
    const Case cases[] = {
        {"another page of the folder", file(faq + "/other.html"), Action::stayInWindow},
        {"an anchor of a page of the folder", [&] {
             QUrl url = QUrl::fromLocalFile(faq + "/other.html");
             url.setFragment(QStringLiteral("top"));
             return url;
         }(), Action::stayInWindow},
        {"a file outside the folder", file(dir.filePath("outside.html")), Action::drop},
        {"out through ..", file(faq + "/../outside.html"), Action::drop},
        {"out through a symbolic link", file(faq + "/escape.html"), Action::drop},
        {"a missing file", file(faq + "/missing.html"), Action::drop},
        {"a system file", file(QStringLiteral("/etc/passwd")), Action::drop},
        {"http", QUrl(QStringLiteral("http://example.com/a")), Action::openOutside},
        {"https", QUrl(QStringLiteral("https://example.com/a")), Action::openOutside},
        {"mail", QUrl(QStringLiteral("mailto:support@example.com")), Action::openOutside},
        {"a scheme of its own", QUrl(QStringLiteral("vnc://host")), Action::drop},
        {"a script", QUrl(QStringLiteral("javascript:alert(1)")), Action::drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FAQWindowController::linkAction(c.link, folder), c.expected);
    }

    // Clicked in the window: relative links resolve against the page.
    auto controller = make({dir.filePath("resources")});
    controller->show();
    QTextBrowser* window = controller->window();
    ASSERT_NE(window, nullptr);
    JournalCapture journal;
    emit window->anchorClicked(QUrl(QStringLiteral("vnc://host")));
    emit window->anchorClicked(QUrl(QStringLiteral("../../outside.html")));
    EXPECT_EQ(journal.lines.size(), 2);
    emit window->anchorClicked(QUrl(QStringLiteral("https://example.com/a")));
    emit window->anchorClicked(QUrl(QStringLiteral("mailto:support@example.com")));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://example.com/a")),
                                         QUrl(QStringLiteral("mailto:support@example.com"))}));
    EXPECT_EQ(window->source().fileName(), QStringLiteral("faq.html"));
    emit window->anchorClicked(QUrl(QStringLiteral("other.html")));
    EXPECT_EQ(window->source().toLocalFile(), QFileInfo(faq + "/other.html").canonicalFilePath());
    EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("Other page")));
}

TEST_F(FAQWindowControllerTest, WithoutThePageEachShowOpensTheOnlinePage) {
    auto controller = make({dir.filePath("nothing here")});
    JournalCapture journal;
    controller->show();
    controller->show();
    EXPECT_EQ(controller->window(), nullptr);
    const QUrl online(QStringLiteral("https://help.example.invalid/faq"));
    EXPECT_EQ(opened, (std::vector<QUrl>{online, online}));
    EXPECT_EQ(journal.lines,
              (QStringList{FAQWindowController::kMissingLine, FAQWindowController::kMissingLine}));
    EXPECT_EQ(FAQWindowController::kMissingLine,
              QStringLiteral("FAQ : Contents/Resources/FAQ/faq.html absent du bundle — repli sur "
                             "la FAQ en ligne"));

    // Once the page is there, the next show builds the window.
    write(dir.filePath("nothing here/FAQ/faq.html"), "<html><body>Now here</body></html>");
    controller->show();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FAQWindowControllerTest, TheBundledPage) {
    auto controller = make({QStringLiteral(QV_SOURCE_DIR "/app/shell")});
    controller->show();
    QTextBrowser* window = controller->window();
    ASSERT_NE(window, nullptr);
    const QString text = window->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Quorvelle Pro Help")));
    // The page of a Linux build, where Pro Tools does not run: the user's DAW acts.
    EXPECT_FALSE(text.contains(QStringLiteral("Pro Tools"))) << text.toStdString();
    for (const char* words :
         {"in step with your DAW", "on a track of your session in your DAW", "Play in your DAW:",
          "without your DAW.", "off your DAW's transport", "following your DAW is on",
          "MIDI Machine Control output to \"Quorvelle Pro\""}) {
        EXPECT_TRUE(text.simplified().contains(QString::fromUtf8(words))) << words;
    }
    // The console's buttons by the titles they show.
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("choose them with ") +
                                           ui::SourceCardController::kLoadLabel))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("import button")));
    QElapsedTimer timer;
    timer.start();
    while (!window->isVisible() && timer.elapsed() < 5000) QTest::qWait(10);
    QTest::qWait(200);
    QDir().mkpath(ui::ViewHarness::outputDir());
    EXPECT_TRUE(window->grab().save(ui::ViewHarness::outputDir() + "/shell-help-page.png"));
}

// The page's parts under `page` as "role: name", in reading order, with their links indented.
QStringList partsOf(QAccessibleInterface* page) {
    QStringList parts;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* part = page->child(i);
        parts.append(QStringLiteral("%1: %2").arg(qAccessibleRoleString(part->role()),
                                                  part->text(QAccessible::Name)));
        for (int j = 0; j < part->childCount(); ++j) {
            QAccessibleInterface* link = part->child(j);
            parts.append(
                QStringLiteral("  %1: %2")
                    .arg(qAccessibleRoleString(link->role()), link->text(QAccessible::Name)));
        }
    }
    return parts;
}

// A screen reader reads the page as it is built, not as one label: a document named by the
// window's title with a heading, list item or paragraph per block and the links in them, then the
// two scroll bars, named. Tab moves the keyboard focus from link to link, each saying so as it
// takes it; a reader's press follows a link as a click does.
TEST_F(FAQWindowControllerTest, AScreenReaderReadsThePageAndTabReachesItsLinks) {
    test::AccessibleEventLog events;  // accessibility on, as with a screen reader running
    auto controller = make({QStringLiteral(QV_SOURCE_DIR "/app/shell")});
    controller->show();
    HelpPageView* view = controller->window();
    ASSERT_NE(view, nullptr);
    QElapsedTimer timer;
    timer.start();
    while (!view->isVisible() && timer.elapsed() < 5000) QTest::qWait(10);
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_EQ(page->text(QAccessible::Name), FAQWindowController::kTitle);

    const QStringList parts = partsOf(page);
    const std::string all = parts.join(QLatin1Char('\n')).toStdString();
    for (const QString& part :
         {QStringLiteral("Heading: Quorvelle Pro Help"), QStringLiteral("  Link: Getting started"),
          QStringLiteral("  Link: Windows and menus"), QStringLiteral("Heading: Keys"),
          QStringLiteral("Paragraph: Space"),
          QStringLiteral("ScrollBar: ") + HelpPageView::kVerticalScrollBarName,
          QStringLiteral("ScrollBar: ") + HelpPageView::kHorizontalScrollBarName}) {
        EXPECT_TRUE(parts.contains(part)) << part.toStdString() << " in\n" << all;
    }
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.startsWith(QStringLiteral("ListItem: Insert the Quorvelle plug-in"));
    })) << all;
    // The top of the page is shown; its last block lies below the visible part.
    EXPECT_FALSE(page->child(0)->state().offscreen);
    EXPECT_TRUE(page->child(page->childCount() - 3)->state().offscreen);

    // Tab: the first link has the focus and says so; again: the next one.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->setFocus();
    events.clear();
    QTest::keyClick(view, Qt::Key_Tab);
    QAccessibleInterface* first = page->focusChild();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Getting started"));
    EXPECT_TRUE(first->state().focused);
    QTest::keyClick(view, Qt::Key_Tab);
    QAccessibleInterface* keys = page->focusChild();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->text(QAccessible::Name), QStringLiteral("Keys"));
    EXPECT_FALSE(first->state().focused);
    EXPECT_EQ(events.count(nullptr, QAccessible::Focus), 2u);

    // A press on the last section's link brings its heading into view.
    const QString trouble = QStringLiteral("When something does not work");
    QAccessibleInterface* link = nullptr;
    QAccessibleInterface* heading = nullptr;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* part = page->child(i);
        if (part->role() == QAccessible::Heading && part->text(QAccessible::Name) == trouble)
            heading = part;
        for (int j = 0; j < part->childCount(); ++j)
            if (part->child(j)->text(QAccessible::Name) == trouble) link = part->child(j);
    }
    ASSERT_TRUE(link && heading) << all;
    EXPECT_TRUE(heading->state().offscreen);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(heading->state().offscreen);
}

}  // namespace
}  // namespace qv
