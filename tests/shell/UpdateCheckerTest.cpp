/*
 * Follows a version check from its pure rules to the network. Version order, answer parsing, link
 * choice and service address are tested as plain functions over tables. The fixture then joins
 * them: the launch delay runs on a virtual clock, the requests go to local services over real
 * sockets, and offers are collected in a list. A launch therefore needs both the clock moved and
 * the event loop spun before its result can be read.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/shell/ServiceAddress.h"
#include "app/shell/UpdateChecker.h"
#include "app/shell/VersionAnswer.h"
#include "engine/base/VirtualClock.h"
#include "tests/model/QtTestApp.h"
#include "tests/shell/JournalCapture.h"
#include "tests/shell/LoopbackService.h"

namespace qv {
namespace {

using Status = QHttpServerResponder::StatusCode;

TEST(UpdateChecker, VersionOrder) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // Pieces are compared as numbers, so 1.10 is above 1.9, and missing pieces count as zero, so
    // 1.2 equals 1.2.0. An empty piece is skipped: 1..2 reads as 1.2 and beats 1.1, which 1.0.2
    // would not. A piece that is no number, or too large for one, gains nothing: v2 and the
    // twenty-digit value both lose to 1.
    const Case cases[] = {
        {"1.10", "1.9", true},      {"1.9", "1.10", false},   {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},    {"1.2.1", "1.2", true},   {"2.0-beta", "2.0", false},
        {"2.1-beta", "2.0", false}, {"v2", "1", false},       {"", "0.1", false},
        {"", "", false},            {"1..2", "1.1", true},    {"+2", "1", true},
        {"-1", "0", false},         {"99999999999999999999", "1", false},
        {"1.0.0.1", "1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateChecker::isNewer(c.candidate, c.current), c.newer)
            << c.candidate << " vs " << c.current;
}

// Reading the answer is stricter than comparing versions: 1..2 and +2 have a place in the order
// above but are refused here, before any comparison takes place.
TEST(UpdateChecker, OnlyAVersionOfDigitsAndDotsIsTaken) {
    struct Case {
        const char* name;
        QString version;
        bool taken;
    };
    // The limit is 32 characters: 15 + 1 + 16 is taken and 16 + 1 + 16 is not. Digits of other
    // scripts and invisible direction marks are refused, so the accepted text shows on screen as
    // it was compared.
    const Case cases[] = {
        {"one number", "12", true},
        {"three numbers", "1.10.3", true},
        {"32 characters", QString(15, u'1') + "." + QString(16, u'2'), true},
        {"33 characters", QString(16, u'1') + "." + QString(16, u'2'), false},
        {"60 kB", QString(60 * 1024, u'9'), false},
        {"right-to-left override", QString::fromUtf8("2.0\u202e1"), false},
        {"direction mark first", QString::fromUtf8("\u200f2.0"), false},
        {"full-width digits", QString::fromUtf8("\uff12.\uff10"), false},
        {"Arabic-Indic digits", QString::fromUtf8("\u0662.\u0660"), false},
        {"a suffix", "2.0-beta", false},
        {"a leading v", "v2.0", false},
        {"spaces", " 2.0", false},
        {"a line feed", "2.0\n", false},
        {"a zero character", QString("2.0") + QChar(u'\0'), false},
        {"empty", "", false},
        {"a dot alone", ".", false},
        {"a leading dot", ".2", false},
        {"a trailing dot", "2.", false},
        {"an empty piece", "1..2", false},
        {"a sign", "+2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link is valid in every case, so the version alone decides whether the answer is
        // taken.
        QJsonObject object{{"version", c.version}, {"url", "https://cdn.example.org/"}};
        const auto answer = VersionAnswer::read(QJsonDocument(object).toJson());
        // The assertion must hold before the fields are read; for a refused version there is no
        // answer object to look into.
        ASSERT_EQ(answer.has_value(), c.taken);
        if (answer) {
            EXPECT_EQ(answer->version, c.version.toStdString());
            EXPECT_EQ(answer->link, "https://cdn.example.org/");
        }
    }
}

// A link that is not absolute https is replaced by the fallback and does not cancel the offer. The
// scheme is compared without regard to case, and QUrl writes it back in lower case, hence HTTPS
// becomes https in the result.
TEST(UpdateChecker, DownloadLinkMustBeHttps) {
    const QUrl fallback(QStringLiteral("https://service.test/download"));
    struct Case {
        const char* link;
        const char* offered;
    };
    const Case cases[] = {
        {"https://other.example/get/2.0", "https://other.example/get/2.0"},
        {"HTTPS://other.example/get", "https://other.example/get"},
        {"http://other.example/get", "https://service.test/download"},
        {"file:///etc/passwd", "https://service.test/download"},
        {"other.example/get", "https://service.test/download"},
        {"not a url at all", "https://service.test/download"},
        {"", "https://service.test/download"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateChecker::safeDownloadURL(c.link, fallback).toString(), c.offered) << c.link;
}

TEST(UpdateChecker, SystemVersionHasThreeNumbers) {
    EXPECT_EQ(UpdateChecker::threePartVersion("12"), "12.0.0");
    EXPECT_EQ(UpdateChecker::threePartVersion("11.7"), "11.7.0");
    // Pieces pass through a number, so 04 loses its zero, and the fourth piece is dropped. Text
    // without a number gives zeros and not an empty string.
    EXPECT_EQ(UpdateChecker::threePartVersion("24.04.1.9"), "24.4.1");
    EXPECT_EQ(UpdateChecker::threePartVersion("unknown"), "0.0.0");
    EXPECT_EQ(UpdateChecker::threePartVersion(""), "0.0.0");
}

TEST(UpdateChecker, InstanceIdIsMadeOnceInCapitals) {
    InMemoryUserDefaults defaults;
    const QString id = UpdateChecker::anonymousInstanceId(defaults);
    EXPECT_TRUE(std::regex_match(id.toStdString(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                            "[0-9A-F]{12}")))
        << id.toStdString();
    // The second call must find the stored value. A fresh identifier at each call would make one
    // installation look like many to the service.
    EXPECT_EQ(UpdateChecker::anonymousInstanceId(defaults), id);
    EXPECT_EQ(defaults.object(UpdateChecker::kInstanceIdKey)->toString(), id);
}

TEST(ServiceAddress, OnlyHttpsOrALoopbackHostAndNeverTheReservedDefault) {
    struct Case {
        const char* setting;
        bool accepted;
    };
    // Plain http is accepted for loopback hosts, which include the whole 127 range, localhost and
    // the IPv6 form. A loopback host does not excuse another scheme: ftp is refused. Names ending
    // in .invalid are refused even with https, as that ending is reserved and can never resolve.
    const Case cases[] = {
        {"https://service.quorvelle-pro.invalid", false},
        {"https://anything.invalid/base", false},
        {"https://updates.example.com", true},
        {"https://updates.example.com/base/", true},
        {"http://updates.example.com", false},
        {"http://127.0.0.1:8080", true},
        {"http://127.9.9.9", true},
        {"http://localhost:1234", true},
        {"http://[::1]:80", true},
        {"ftp://127.0.0.1", false},
        {"file:///tmp/x", false},
        {"not an address", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto resolved = ServiceAddress::resolve(QString::fromUtf8(c.setting));
        // A result holds either a base or a refusal, and the refusal comes in both languages; no
        // case leaves both sides empty or both filled.
        EXPECT_EQ(resolved.base.has_value(), c.accepted) << c.setting;
        EXPECT_EQ(resolved.refusal.isEmpty(), c.accepted) << c.setting;
        EXPECT_EQ(resolved.refusalInEnglish.isEmpty(), c.accepted) << c.setting;
    }
    EXPECT_FALSE(ServiceAddress::resolve(ServiceAddress::defaultBase()).base);
    // The slash that ends the base and the one that begins the path become one, and the base's own
    // folder is kept. Ordinary URL resolution of a path with a leading slash would have dropped
    // /base.
    EXPECT_EQ(ServiceAddress::endpoint(QUrl("https://updates.example.com/base/"), "/api/x.json")
                  .toString(),
              "https://updates.example.com/base/api/x.json");
}

// A checker on virtual time (the 3 s delay) with the real network (the event loop is spun).
class UpdateCheckerRun : public testing::Test {
protected:
    // Network objects and the spinning below need a Qt application, so it must exist before the
    // first checker is made.
    void SetUp() override { test::ensureQtApplication(); }

    // An empty base leaves the setting untouched, which puts the checker on the default address.
    // The checker's callbacks point back into the fixture, so it must not outlive the test. A test
    // that wants a DAW version sets proToolsVersion_ before calling this.
    std::unique_ptr<UpdateChecker> makeChecker(const QString& base,
                                               std::optional<QSslConfiguration> tls = {}) {
        if (!base.isEmpty()) defaults_.set(ServiceAddress::kSettingKey, base);
        auto checker = std::make_unique<UpdateChecker>(UpdateChecker::Services{
            main_, defaults_, [this] { ++activations_; }, "1.5.0", QStringLiteral("12"),
            proToolsVersion_, std::move(tls)});
        checker->onUpdateAvailable = [this](const AvailableUpdate& u) { updates_.push_back(u); };
        return checker;
    }

    // Runs the launch: 3 s of virtual time, then the network until `done`.
    template <typename Done>
    bool launch(UpdateChecker& checker, Done done, int timeoutMs = 5000) {
        // The check is stopped one nanosecond short of the delay, then moved by that last
        // nanosecond, so the request leaves exactly at the end of it. The list must be empty on
        // entry, or the expectation in between fails; a test with several launches clears it
        // first.
        checker.checkOnLaunch();
        clock_.advance(UpdateChecker::kDelayNs - 1);
        EXPECT_TRUE(updates_.empty());
        clock_.advance(1);
        // False means that the condition did not come true within the real-time limit. The virtual
        // clock stands still while the network is awaited.
        return test::spinUntil(done, timeoutMs);
    }

    VirtualClock clock_;
    // Declared after the clock it refers to, so it is built later and destroyed earlier.
    ManualExecutor main_{clock_};
    InMemoryUserDefaults defaults_;
    std::function<std::optional<std::string>()> proToolsVersion_;
    int activations_ = 0;
    std::vector<AvailableUpdate> updates_;
};

TEST_F(UpdateCheckerRun, OneGetPerLaunchWithItsQueryItemsInOrder) {
    test::LoopbackService service;
    service.answerVersion(R"({"version":"1.5.0","url":"https://example.com/"})");
    auto checker = makeChecker(service.base());
    ASSERT_TRUE(launch(*checker, [&] { return service.requests().size() == 1; }));
    // The launch returned as soon as one request was in. The extra 300 ms would let a repeated
    // request arrive before the count is checked again.
    test::spinUntil([] { return false; }, 300);  // nothing more arrives
    ASSERT_EQ(service.requests().size(), 1u);
    const auto& request = service.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/version-pro.json");
    // The identifier was made during the launch, so the expected query takes it from the defaults
    // afterwards. The second checker shares these defaults and must send the same one.
    const QString id = defaults_.object(UpdateChecker::kInstanceIdKey)->toString();
    EXPECT_EQ(request.rawQuery, "app_version=1.5.0&os_version=12.0.0&instance_id=" + id);
    EXPECT_TRUE(updates_.empty());

    // A known DAW version is a fourth item, percent-encoded.
    proToolsVersion_ = [] { return std::optional<std::string>("2024.6 beta&more"); };
    auto second = makeChecker(service.base());
    ASSERT_TRUE(launch(*second, [&] { return service.requests().size() == 2; }));
    // The ampersand has to be encoded: left as it is, it would end the item after beta and start a
    // new one called more.
    EXPECT_EQ(service.requests()[1].rawQuery, "app_version=1.5.0&os_version=12.0.0&instance_id=" +
                                                  id + "&pt_version=2024.6%20beta%26more");
    EXPECT_EQ(QUrlQuery(service.requests()[1].rawQuery).queryItemValue("pt_version",
                                                                       QUrl::FullyDecoded),
              "2024.6 beta&more");
}

TEST_F(UpdateCheckerRun, AnswersOfTheService) {
    struct Case {
        const char* name;
        QByteArray body;
        Status status;
        std::optional<std::string> offeredLink;  // nothing: no update
    };
    const std::string fallback = "/download";
    // The body decides and the status does not: valid JSON with a 404 or 500 still leads to an
    // offer. The 60 kB version makes a body of about 61,500 bytes, below the 65,536 byte limit, so
    // it is the version rule that refuses it. The padded body exceeds 71,680 bytes and fails by
    // size, although its version and link are good.
    const Case cases[] = {
        {"newer, another https host kept", R"({"version":"1.6","url":"https://cdn.example.org/q.deb"})",
         Status::Ok, "https://cdn.example.org/q.deb"},
        {"equal", R"({"version":"1.5","url":"https://cdn.example.org/"})", Status::Ok, {}},
        {"older", R"({"version":"1.4.9","url":"https://cdn.example.org/"})", Status::Ok, {}},
        {"plain http link: the fallback page", R"({"version":"2.0","url":"http://cdn.example.org/"})",
         Status::Ok, fallback},
        {"no scheme: the fallback page", R"({"version":"2.0","url":"cdn.example.org/q"})",
         Status::Ok, fallback},
        {"404 with valid JSON counts", R"({"version":"2.0","url":"https://cdn.example.org/"})",
         Status::NotFound, "https://cdn.example.org/"},
        {"500 with valid JSON counts", R"({"version":"2.0","url":"https://cdn.example.org/"})",
         Status::InternalServerError, "https://cdn.example.org/"},
        {"404 page in HTML", "<html><body>Not Found</body></html>", Status::NotFound, {}},
        {"not JSON", "version=2.0", Status::Ok, {}},
        {"version not text", R"({"version":2.0,"url":"https://cdn.example.org/"})", Status::Ok, {}},
        {"url missing", R"({"version":"2.0"})", Status::Ok, {}},
        {"empty body", "", Status::Ok, {}},
        {"a JSON array", R"([{"version":"2.0","url":"https://cdn.example.org/"}])", Status::Ok, {}},
        {"version turning the sheet's sentence around",
         "{\"version\":\"2.0\u202e1\",\"url\":\"https://cdn.example.org/\"}", Status::Ok, {}},
        {"version of 60 kB", QByteArray(R"({"version":"2.)") + QByteArray(60 * 1024, '0') +
                                 QByteArray(R"(","url":"https://cdn.example.org/"})"),
         Status::Ok, {}},
        {"over 64 KiB", QByteArray(R"({"version":"2.0","url":"https://cdn.example.org/","pad":")") +
                            QByteArray(70 * 1024, 'x') + QByteArray(R"("})"),
         Status::Ok, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackService service;
        service.answerVersion(c.body, c.status);
        // The fixture is shared by all cases, so results of the case before must go before launch
        // looks at the list.
        updates_.clear();
        activations_ = 0;
        // Each case has its own service, and makeChecker overwrites the stored address with the
        // new one.
        auto checker = makeChecker(service.base());
        ASSERT_TRUE(launch(*checker, [&] { return service.requests().size() == 1; }));
        // An expected offer ends the wait as soon as it comes. Where none is expected the wait
        // runs its full 500 ms, since the request count alone does not show that the answer has
        // been handled.
        test::spinUntil([&] { return !updates_.empty(); }, c.offeredLink ? 5000 : 500);
        if (!c.offeredLink) {
            EXPECT_TRUE(updates_.empty());
            EXPECT_EQ(activations_, 0);
            continue;
        }
        ASSERT_EQ(updates_.size(), 1u);
        EXPECT_EQ(activations_, 1);
        // The service's address is known only once it runs, so the table holds just the path of
        // the fallback page and the full link is put together here.
        const std::string expected = *c.offeredLink == fallback
                                         ? service.base().toStdString() + fallback
                                         : *c.offeredLink;
        EXPECT_EQ(updates_[0].downloadURL, expected);
        EXPECT_EQ(updates_[0].currentVersion, "1.5.0");
        EXPECT_FALSE(updates_[0].latestVersion.empty());
    }
}

TEST_F(UpdateCheckerRun, DefaultAddressAsksNothingAndSaysSo) {
    test::JournalCapture journal;
    test::RawService anyone(test::RawService::Behaviour::hold);
    auto checker = makeChecker({});
    // The result is ignored, as the condition never comes true; the call serves to pass the delay
    // and give the network 300 ms.
    launch(*checker, [] { return false; }, 300);
    EXPECT_EQ(anyone.connections(), 0);
    std::vector<std::string> ours;
    // Other parts may write to the journal too, so the lines are filtered by their beginning. The
    // exact list then proves that the notice appears once and nothing else is said.
    for (const auto& line : test::JournalCapture::lines())
        if (line.rfind("UpdateChecker", 0) == 0) ours.push_back(line);
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "UpdateChecker: no service configured, no version check"}));
}

TEST_F(UpdateCheckerRun, ResetConnectionGivesNothing) {
    test::RawService service(test::RawService::Behaviour::reset);
    auto checker = makeChecker(service.base());
    // At least one connection is asked for, not exactly one, because the network layer may try
    // again after a reset.
    ASSERT_TRUE(launch(*checker, [&] { return service.connections() >= 1; }));
    test::spinUntil([] { return false; }, 500);
    EXPECT_TRUE(updates_.empty());
    EXPECT_EQ(activations_, 0);
}

TEST_F(UpdateCheckerRun, HeldReplyIsGivenUpAfterEightSeconds) {
    test::RawService service(test::RawService::Behaviour::hold);
    auto checker = makeChecker(service.base());
    // The limit of 30 s is far above the eight expected, so a late give-up fails on the measured
    // time and not on the wait. The virtual clock does not move during this spin, so these seconds
    // really pass.
    ASSERT_TRUE(launch(*checker, [&] { return service.heldFor().has_value(); }, 30'000));
    // The bounds leave half a second for timer inaccuracy below and generous room for a slow
    // machine above.
    EXPECT_GE(service.heldFor()->count(), 7'500);
    EXPECT_LT(service.heldFor()->count(), 20'000);
    EXPECT_TRUE(updates_.empty());
}

TEST_F(UpdateCheckerRun, TlsIsAcceptedOnlyWithTheTestAuthority) {
    const auto certificates = test::TestCertificates::make(
        std::filesystem::path(std::getenv("HOME")) / "update-tls");
    ASSERT_TRUE(certificates);
    // The service is given a pointer to the certificates, which are declared first and so outlive
    // it.
    test::LoopbackService service(&*certificates);
    service.answerVersion(R"({"version":"9.0","url":"https://cdn.example.org/"})");

    // The system's authorities do not know the test's: the handshake fails, nothing is asked.
    auto untrusting = makeChecker(service.base());
    // There is no event to wait for when a handshake fails, so two full seconds pass before the
    // empty lists are believed.
    launch(*untrusting, [] { return false; }, 2000);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(updates_.empty());

    auto trusting = makeChecker(service.base(), certificates->clientConfiguration());
    ASSERT_TRUE(launch(*trusting, [&] { return !updates_.empty(); }));
    // One request in total also confirms that the untrusting checker never got one through.
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(updates_[0].latestVersion, "9.0");
}

}  // namespace
}  // namespace qv
