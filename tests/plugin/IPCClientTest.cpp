/*
 * Runs the plug-in's link client against Unix sockets, with a LinkTestServer in the application's
 * place. An accepted socket does not count as a connection until a first line arrives, so the
 * tests accept, send a welcome and then look at the client's state. The client works in the
 * background: its callbacks feed counters and a message list in the fixture, which the tests poll
 * with a time limit. The count of live connections is shared by the whole process, so it is
 * measured from a baseline. The tests of message text, paths and retry waits need no server.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/SocketFolder.h"
#include "plugin/core/IPCClient.h"
#include "plugin/core/JsonText.h"
#include "tests/plugin/LinkTestServer.h"

namespace quorvelle {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::LinkTestServer;

// Has no line feed, because it is also compared with the message the client hands on, which
// carries none; senders add it.
const std::string kWelcome = R"({"type":"welcome"})";

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copies the old value, since the pointer from getenv may not survive the setenv or
        // unsetenv that follows.
        if (const char* old = std::getenv(name)) old_ = old;
        // Null removes the variable, while an empty string sets it to empty; the path tests need
        // both.
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // The pointer alone is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Stays empty when the variable was not set, so that the destructor removes it again instead
    // of leaving an empty value.
    std::optional<std::string> old_;
};

// A client with counting callbacks on two targets in the test's temporary home.
class IPCClientTest : public testing::Test {
protected:
    IPCClientTest()
        : folder_(std::string(std::getenv("HOME")) + "/s"),
          litePath(folder_ + "/lite_ipc.sock"),
          proPath(folder_ + "/pro_ipc.sock") {}

    std::unique_ptr<IPCClient> makeClient(std::vector<std::string> paths = {},
                                          IPCClient::MillisecondCounter counter = {}) {
        // The order matters: with both targets connected, a plain command goes to the first, and
        // the routing test relies on lite being first.
        if (paths.empty()) paths = {litePath, proPath};
        auto client = std::make_unique<IPCClient>(std::move(paths), std::move(counter));
        // The callbacks capture the fixture, so a client must not outlive the test that made it.
        client->onConnected = [this] { ++connected; };
        client->onDisconnected = [this] { ++disconnected; };
        client->onMessage = [this](const std::string& line) {
            std::lock_guard lock(messagesMutex);
            messages.push_back(line);
        };
        return client;
    }

    // Accepts the client and establishes the connection with a welcome; -1 when that fails.
    int establish(LinkTestServer& server, IPCClient& client) {
        // Needs connect() to have been called before, or no socket arrives and the result is -1.
        const int fd = server.accept();
        if (fd < 0 || !server.send(fd, kWelcome + "\n")) return -1;
        return eventually([&] { return client.isConnected(); }) ? fd : -1;
    }

    // Takes the lock because a callback may be appending. A test that reads the list directly
    // first waits here for the count it expects.
    size_t messageCount() {
        std::lock_guard lock(messagesMutex);
        return messages.size();
    }

    // Declared before the two paths because members are initialised in this order and both paths
    // are built from it.
    std::string folder_;
    std::string litePath;
    std::string proPath;
    std::atomic<int> connected{0};
    std::atomic<int> disconnected{0};
    std::mutex messagesMutex;
    std::vector<std::string> messages;
};

TEST(IPCClientText, PositionLineHasFixedDecimalsAndNoSelection) {
    // Times and rates have three decimals, rounded: 12.3456 becomes 12.346. The line feed is part
    // of this text, unlike the cache text below.
    EXPECT_EQ(IPCClient::buildPositionMessage(12.3456, true, 3600.0, 0.5, -1, false, -1.0, -1.0),
              R"({"type":"pos","time":12.346,"playing":true,"editOrigin":3600.000,"rate":0.500,)"
              R"("wind":-1,"looping":false,"sel":-1.000,"selEnd":-1.000})"
              "\n");
    EXPECT_EQ(IPCClient::buildPositionMessage(-0.5, false, 0.0, 1.0, 0, true, 1.0, 2.0),
              R"({"type":"pos","time":-0.500,"playing":false,"editOrigin":0.000,"rate":1.000,)"
              R"("wind":0,"looping":true,"sel":1.000,"selEnd":2.000})"
              "\n");
    // Cache numbers have four decimals, so a third becomes 0.3333.
    EXPECT_EQ(IPCClient::cacheMessage({0.0f, 0.5f, 1.0f / 3.0f}, 100.0, 12.5, 2),
              R"({"type":"cache","rate":100.0000,"start":12.5000,"band":2,)"
              R"("samples":[0.0000,0.5000,0.3333]})");
}

TEST(IPCClientPaths, FollowTheApplicationsSocketFolderRule) {
    const std::string home = std::getenv("HOME");
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(IPCClient::socketPaths(),
                  (std::vector<std::string>{home + "/.local/share/Quorvelle/lite_ipc.sock",
                                            home + "/.local/share/Quorvelle/pro_ipc.sock"}));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(IPCClient::socketPaths(),
                  (std::vector<std::string>{"/data/Quorvelle/lite_ipc.sock",
                                            "/data/Quorvelle/pro_ipc.sock"}));
    }
    {
        // A relative folder is passed over, and the path under HOME is used as if the variable
        // were not set.
        ScopedEnv xdg("XDG_DATA_HOME", "relative");
        EXPECT_EQ(IPCClient::socketPaths().front(), home + "/.local/share/Quorvelle/lite_ipc.sock");
    }
    {
        // A path that does not fit the socket address names no target instead of being cut.
        ScopedEnv xdg("XDG_DATA_HOME", ("/" + std::string(100, 'x')).c_str());
        // The lite path would be 101 + 11 + 13 = 125 characters long, while a Linux socket address
        // has room for 108 bytes including the closing zero.
        EXPECT_EQ(IPCClient::socketPaths(), std::vector<std::string>{});
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv emptyHome("HOME", "");
        EXPECT_TRUE(IPCClient::socketPaths().empty());
        // Built without paths, the client takes them from the environment, which names no folder
        // here. With no target, connect() must do no harm and must not show a connecting state.
        IPCClient client;
        EXPECT_EQ(client.targetCount(), 0u);
        client.connect();
        EXPECT_FALSE(client.isStillConnecting());
        EXPECT_FALSE(client.isConnected());
        EXPECT_FALSE(client.sendCommand("{}"));
    }
}

TEST_F(IPCClientTest, RetriesEverySecondUntilTheApplicationServes) {
    auto client = makeClient();
    client->connect();
    // Nothing is listening yet, so the first attempt fails and the connecting state ends without a
    // connection.
    EXPECT_TRUE(eventually([&] { return !client->isStillConnecting(); }, 2000ms));
    EXPECT_FALSE(client->isConnected());

    LinkTestServer pro(proPath);
    ASSERT_TRUE(pro.bound());
    // The accept may wait longer than the 2500 ms checked below, so a late retry fails on its time
    // and a missing one on the accept.
    const auto start = std::chrono::steady_clock::now();
    const int fd = pro.accept(3000ms);
    ASSERT_GE(fd, 0) << "no retry";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(eventually([&] { return client->isStillConnecting(); }))
        << "connected, nothing read yet";
    EXPECT_EQ(connected.load(), 0);
}

TEST_F(IPCClientTest, StillConnectingForTwoSecondsAfterConnect) {
    // The wrap comes after 256 ms. Adding 1999 gives 1743, less than the connect time, so the
    // elapsed time is right only as an unsigned 32-bit difference.
    std::atomic<uint32_t> nowMs{0xFFFFFF00u};  // wraps at 32 bits within the window
    std::atomic<int> readings{0};
    LinkTestServer lite(litePath);
    auto client = makeClient({litePath}, [&] {
        ++readings;
        return nowMs.load();
    });
    client->connect();
    // Accepted but never welcomed, so that an established connection cannot end the connecting
    // state before the clock does.
    ASSERT_GE(lite.accept(), 0);
    // The first reading is the worker's stamp of the connect time.
    ASSERT_TRUE(eventually([&] { return readings.load() > 0; }));
    EXPECT_TRUE(client->isStillConnecting());
    nowMs += 1999;
    EXPECT_TRUE(client->isStillConnecting());
    // At exactly 2000 ms the window is over.
    nowMs += 1;
    EXPECT_FALSE(client->isStillConnecting());
}

TEST_F(IPCClientTest, FirstLineEstablishesAndHelloFollows) {
    LinkTestServer pro(proPath);
    auto client = makeClient();
    // The quotes in the name check that the hello escapes them.
    client->setTrackName("Dialogue \"A\"");
    const int baseline = IPCClient::liveConnectionCount();
    client->connect();
    const int fd = pro.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pro.send(fd, "\n" + kWelcome + "\n"));  // the empty line is skipped
    ASSERT_TRUE(eventually([&] { return connected.load() == 1; }));
    EXPECT_EQ(IPCClient::liveConnectionCount(), baseline + 1);
    EXPECT_TRUE(client->isConnectedToPro());
    EXPECT_FALSE(client->isConnectedToLite());
    // No host has been set yet, so the hello has no host field.
    EXPECT_EQ(pro.readLine(fd), R"({"type":"hello","track":"Dialogue \"A\"","label":"","band":0})");
    // The welcome establishes the connection and is handed on as a message as well.
    ASSERT_TRUE(eventually([&] { return messageCount() == 1; }));
    EXPECT_EQ(messages[0], kWelcome);

    // The same name again sends nothing; a new name says hello on the established connection.
    client->setTrackName("Dialogue \"A\"");
    client->setTrackName("Music");
    // Had the repeated name sent a hello, that line would be read here instead of the one for
    // Music.
    EXPECT_EQ(pro.readLine(fd), R"({"type":"hello","track":"Music","label":"","band":0})");
    // So does the host's name learned after the hello (a VST3 host gives it late), once.
    client->setHostName("Ardour");
    client->setHostName("Ardour");
    client->setTrackName("Music");
    EXPECT_EQ(pro.readLine(fd),
              R"({"type":"hello","track":"Music","label":"","band":0,"host":"Ardour"})");
    // Sends one more hello, so that a line wrongly sent for the repeated host or track would be
    // read first and fail the check.
    client->setTrackName("Dialogue");
    EXPECT_EQ(pro.readLine(fd),
              R"({"type":"hello","track":"Dialogue","label":"","band":0,"host":"Ardour"})");

    // A second welcome (another plug-in connected) establishes nothing new.
    ASSERT_TRUE(pro.send(fd, kWelcome + "\n"));
    ASSERT_TRUE(eventually([&] { return messageCount() == 2; }));
    EXPECT_EQ(connected.load(), 1);

    client->disconnect();
    // Checked without polling: the callback has run and the count has dropped by the time
    // disconnect() returns.
    EXPECT_EQ(disconnected.load(), 1);
    EXPECT_EQ(IPCClient::liveConnectionCount(), baseline);
    EXPECT_TRUE(pro.waitForClose(fd));
}

// The host's name, when known, closes the hello; without it the hello is the older one.
TEST_F(IPCClientTest, HelloNamesTheHostWhenItIsKnown) {
    struct Case {
        const char* host;
        const char* hello;
    };
    const Case cases[] = {
        {"", R"({"type":"hello","track":"Dia","label":"","band":0})"},
        {"Ardour", R"({"type":"hello","track":"Dia","label":"","band":0,"host":"Ardour"})"},
        {"Bitwig Studio",
         R"({"type":"hello","track":"Dia","label":"","band":0,"host":"Bitwig Studio"})"},
        {"A \"B\"", R"({"type":"hello","track":"Dia","label":"","band":0,"host":"A \"B\""})"},
    };
    for (const Case& c : cases) {
        // A new client for each row, never connected: the hello's text can be built without a
        // link.
        auto client = makeClient();
        client->setTrackName("Dia");
        client->setHostName(c.host);
        EXPECT_EQ(client->helloMessage(), c.hello) << c.host;
    }
    auto unnamed = makeClient();
    unnamed->setHostName("Ardour");
    EXPECT_EQ(unnamed->helloMessage(), "");  // no track, no hello
}

TEST_F(IPCClientTest, AcceptedThenClosedBeforeAnyLineIsNoConnection) {
    LinkTestServer pro(proPath);
    auto client = makeClient();
    const int baseline = IPCClient::liveConnectionCount();
    client->connect();
    const int first = pro.accept();
    ASSERT_GE(first, 0);
    pro.close(first);
    // A second socket shows that the client is done with the first, so the counters below already
    // cover its end. Neither callback ran: a socket that was never established does not report a
    // disconnection either.
    const int second = pro.accept();  // it comes back
    ASSERT_GE(second, 0);
    EXPECT_EQ(connected.load(), 0);
    EXPECT_EQ(disconnected.load(), 0);
    EXPECT_EQ(IPCClient::liveConnectionCount(), baseline);
}

TEST(IPCClientRetry, TheWaitDoublesUpToItsCeiling) {
    struct Case {
        uint32_t waitMs;
        uint32_t nextMs;
    };
    // The result is never below 2000, so a wait of 0 cannot stay 0, and 3000 gives 4000 instead of
    // 6000. The largest value checks that the ceiling also holds at the end of the range.
    const Case cases[] = {
        {0, 2000}, {1000, 2000}, {2000, 4000}, {3000, 4000}, {4000, 4000}, {UINT32_MAX, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPCClient::nextRetryWaitMs(c.waitMs), c.nextMs) << c.waitMs;
    }
}

TEST_F(IPCClientTest, RefusalsBeforeAWelcomeAreRetriedAfterAGrowingWait) {
    // An application that accepts and closes at once (the peer is not allowed) sees the client
    // at 0, 1 and 3 s, not hundreds of times a second.
    LinkTestServer pro(proPath);
    auto client = makeClient({proPath});
    client->connect();
    std::vector<std::chrono::steady_clock::time_point> accepted;
    // Attempts at 0, 1 and 3 s fall inside this window; the one after a further 4 s does not.
    const auto end = std::chrono::steady_clock::now() + 3500ms;
    while (std::chrono::steady_clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Time may run out between the loop's check and this call; the lower bound keeps the
        // timeout positive.
        const int fd = pro.accept(std::max(left, 1ms));
        if (fd < 0) continue;
        accepted.push_back(std::chrono::steady_clock::now());
        // Closing before any line was sent is what the client takes as a refusal.
        pro.close(fd);
    }
    // A slow machine may push the third attempt out of the window, so two are enough, but more
    // than three would mean that the wait does not grow.
    ASSERT_GE(accepted.size(), 2u);
    EXPECT_LE(accepted.size(), 3u);
    // The limits here and below lie 100 ms under the waits of 1 and 2 s, since the times are taken
    // at the server's accept and not at the client's attempt.
    EXPECT_GE(accepted[1] - accepted[0], 900ms);
    if (accepted.size() > 2) {
        EXPECT_GE(accepted[2] - accepted[1], 1900ms);
    }
    EXPECT_EQ(connected.load(), 0);

    // A welcome on the next one establishes it as usual.
    const int fd = pro.accept(5000ms);
    // Five seconds are enough: after refusals at 0, 1 and 3 s the client waits 4 s and returns
    // near 7 s, about 3.5 s after the loop ended.
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pro.send(fd, kWelcome + "\n"));
    EXPECT_TRUE(eventually([&] { return client->isConnected(); }));
}

TEST_F(IPCClientTest, PositionsAreCoalescedIntoOneLinePerPass) {
    LinkTestServer pro(proPath);
    auto client = makeClient();
    client->connect();
    const int fd = pro.accept();
    ASSERT_GE(fd, 0);
    // Before establishment no position is written.
    client->updatePosition(1.0, true, 0.0, 1.0, 0, false);
    EXPECT_EQ(pro.readLine(fd, 50ms), std::nullopt);

    ASSERT_TRUE(pro.send(fd, kWelcome + "\n"));
    // The report made before the welcome was kept, not dropped. No track name is set, so no hello
    // comes before it.
    const auto first = pro.readLine(fd);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(jsonExtractNumber(*first, "time", -1), 1.0);

    for (int i = 1; i <= 1000; ++i) client->updatePosition(i, true, 0.0, 1.0, 0, false);
    // The selection is set on its own and must appear in the same position line as the report that
    // follows.
    client->updateTimelineSelection(2.0, 3.0);
    // Differs from the earlier reports in every field, so a value left over from one of them would
    // show in the last line.
    client->updatePosition(5000.0, false, 7.0, 0.5, 1, true);
    int lines = 0;
    std::optional<std::string> last;
    // A pause of 100 ms marks the end of the burst; how many lines came depends on the writer's
    // speed, so just a range is checked.
    while (auto line = pro.readLine(fd, 100ms)) {
        ++lines;
        last = line;
    }
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 20) << "a line per report instead of per writer pass";
    ASSERT_TRUE(last);
    EXPECT_EQ(*last + "\n",
              IPCClient::buildPositionMessage(5000.0, false, 7.0, 0.5, 1, true, 2.0, 3.0));
}

TEST_F(IPCClientTest, QueueHoldsAtMost256LinesBehindABlockedWrite) {
    LinkTestServer pro(proPath);
    auto client = makeClient({proPath});
    client->connect();
    const int fd = establish(pro, *client);
    ASSERT_GE(fd, 0);

    // A line far larger than the socket buffers blocks the writer until the server reads.
    const std::string big = "{\"type\":\"big\",\"x\":\"" + std::string(8 << 20, 'x') + "\"}";
    client->sendRaw(big);
    // Once the first bytes arrive the big line no longer takes a place in the queue, so the full
    // 256 are free for the numbered lines.
    ASSERT_TRUE(pro.waitReadable(fd)) << "the writer took the big line off the queue";
    for (int i = 0; i < 300; ++i)
        client->sendRaw("{\"type\":\"n\",\"i\":" + std::to_string(i) + "}");
    // Reported while the queue is full, yet it arrives below: a position does not need a place
    // among the 256 lines.
    client->updatePosition(9.0, true, 0.0, 1.0, 0, false);

    EXPECT_EQ(pro.readLine(fd)->size(), big.size());
    for (int i = 0; i < 256; ++i) {
        const auto line = pro.readLine(fd);
        ASSERT_TRUE(line) << i;
        ASSERT_EQ(*line, "{\"type\":\"n\",\"i\":" + std::to_string(i) + "}");
    }
    const auto pos = pro.readLine(fd);
    ASSERT_TRUE(pos);
    EXPECT_EQ(jsonExtractString(*pos, "type"), "pos");
    // Silence after the position shows that the 44 lines were dropped and not just delayed.
    EXPECT_EQ(pro.readLine(fd, 100ms), std::nullopt);
}

TEST_F(IPCClientTest, LinesQueuedWhenAConnectionEndsAreNotSentOnTheNext) {
    LinkTestServer pro(proPath);
    auto client = makeClient({proPath});
    client->connect();
    const int first = establish(pro, *client);
    ASSERT_GE(first, 0);

    client->sendRaw("{\"type\":\"big\",\"x\":\"" + std::string(8 << 20, 'x') + "\"}");
    ASSERT_TRUE(pro.waitReadable(first));
    // These wait behind the blocked write, so they are still queued when the connection ends.
    for (int i = 0; i < 10; ++i) client->sendRaw(R"({"type":"stale"})");
    pro.close(first);  // unread data: the peer sees a reset, the write fails
    ASSERT_TRUE(eventually([&] { return disconnected.load() == 1; }));
    EXPECT_FALSE(client->isConnected());

    const int second = pro.accept();
    ASSERT_GE(second, 0);
    ASSERT_TRUE(pro.send(second, kWelcome + "\n"));
    ASSERT_TRUE(eventually([&] { return connected.load() == 2; }));
    client->sendRaw(R"({"type":"fresh"})");
    // One read is enough: a stale line would have been queued earlier and so would come before
    // this one.
    EXPECT_EQ(pro.readLine(second), R"({"type":"fresh"})");
}

TEST_F(IPCClientTest, RoutesCommandsByTargetOrder) {
    LinkTestServer lite(litePath);
    auto client = makeClient();
    client->connect();
    const int liteFd = lite.accept();
    ASSERT_GE(liteFd, 0);
    // The socket is accepted but no line has arrived, so the command is refused and not queued for
    // later.
    EXPECT_FALSE(client->sendCommandPreferPro(R"({"type":"show_ui"})")) << "nothing established";
    ASSERT_TRUE(lite.send(liteFd, kWelcome + "\n"));
    ASSERT_TRUE(eventually([&] { return client->isConnectedToLite(); }));
    // With lite alone established, the preference for pro falls back to it.
    EXPECT_TRUE(client->sendCommandPreferPro(R"({"type":"show_ui"})"));
    EXPECT_EQ(lite.readLine(liteFd), R"({"type":"show_ui"})");

    // The pro server appears while lite is connected, so the client must go on trying each target
    // by itself.
    LinkTestServer pro(proPath);
    const int proFd = pro.accept();
    ASSERT_GE(proFd, 0);
    ASSERT_TRUE(pro.send(proFd, kWelcome + "\n"));
    ASSERT_TRUE(eventually([&] { return client->isConnectedToPro(); }));

    EXPECT_TRUE(client->sendCommandPreferPro(R"({"type":"show_ui"})"));
    EXPECT_EQ(pro.readLine(proFd), R"({"type":"show_ui"})");
    // With both established, the plain command goes to the first target in the list, and the read
    // of pro below shows that it goes to no other.
    EXPECT_TRUE(client->sendCommand(R"({"type":"learn_cancel"})"));
    EXPECT_EQ(lite.readLine(liteFd), R"({"type":"learn_cancel"})");
    EXPECT_EQ(pro.readLine(proFd, 100ms), std::nullopt);
    // Unlike a command, a state goes to both established targets.
    client->sendState("ready");
    EXPECT_EQ(lite.readLine(liteFd), R"({"type":"state","state":"ready"})");
    EXPECT_EQ(pro.readLine(proFd), R"({"type":"state","state":"ready"})");
    client->sendWaveformCache({}, 100.0, 0.0, 1);  // an empty segment sends nothing
    client->sendWaveformCache({0.25f}, 100.0, 1.0, 1);
    // Had the empty segment been sent, its line would be read here first.
    EXPECT_EQ(pro.readLine(proFd), IPCClient::cacheMessage({0.25f}, 100.0, 1.0, 1));
}

TEST_F(IPCClientTest, LineLimitIsSixteenMebibytesBuffered) {
    LinkTestServer pro(proPath);
    auto client = makeClient({proPath});
    client->connect();
    const int fd = pro.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pro.send(fd, kWelcome + "\n"));
    ASSERT_TRUE(eventually([&] { return connected.load() == 1; }));

    // 16,777,215 bytes and the line feed: exactly the limit, accepted.
    std::string line(IPCClient::kLineLimitBytes - 1, 'a');
    line += '\n';
    ASSERT_TRUE(pro.send(fd, line));
    // The welcome was the first message, so this line is the second.
    ASSERT_TRUE(eventually([&] { return messageCount() == 2; }, 10000ms));
    EXPECT_EQ(messages[1].size(), IPCClient::kLineLimitBytes - 1);
    EXPECT_EQ(disconnected.load(), 0);

    // One byte more ends the connection.
    line.insert(line.begin(), 'a');
    // The result is not checked, because the client may close its end before the whole line is
    // written.
    pro.send(fd, line);
    ASSERT_TRUE(eventually([&] { return disconnected.load() == 1; }, 10000ms));
    // The line that is too long is not handed on, not even in part.
    EXPECT_EQ(messageCount(), 2u);
    EXPECT_TRUE(pro.waitForClose(fd));
    EXPECT_GE(pro.accept(), 0) << "the client comes back";
}

TEST_F(IPCClientTest, TwoInstancesShareTheEstablishedCount) {
    LinkTestServer pro(proPath);
    const int baseline = IPCClient::liveConnectionCount();
    auto one = makeClient({proPath});
    // Nothing listens on this path, so this instance stays unconnected while the shared count goes
    // up for the other one.
    IPCClient two({folder_ + "/nothing.sock"});
    one->connect();
    two.connect();
    const int fd = pro.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pro.send(fd, kWelcome + "\n"));
    ASSERT_TRUE(eventually([&] { return one->isConnected(); }));
    EXPECT_EQ(IPCClient::liveConnectionCount(), baseline + 1);
    EXPECT_FALSE(two.isConnected());
    // Destroying a connected client gives its place in the count back without a call to
    // disconnect().
    one.reset();
    EXPECT_EQ(IPCClient::liveConnectionCount(), baseline);
}

// An application that is stopped or busy: it never accepts and its queue is full. Removing a
// plug-in instance must still return at once, never leave the host's thread waiting.
TEST_F(IPCClientTest, InstancesOfAListenerThatNeverAcceptsAreDestroyedPromptly) {
    // No LinkTestServer is used here, so the test makes the socket's folder itself.
    std::filesystem::create_directories(folder_);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left alone, so the path stays terminated.
    std::strncpy(address.sun_path, proPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Fill the queue: connections beyond it wait in connect().
    std::vector<int> queued;
    for (;;) {
        // Non-blocking, so that a full queue gives an error here instead of holding up the test
        // itself.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // For a Unix socket this error means that the listener's queue is full; another one
            // would mean that the setup is wrong.
            ASSERT_EQ(errno, EAGAIN);
            ::close(fd);
            break;
        }
        queued.push_back(fd);
        // Stops the loop if the queue never fills.
        ASSERT_LT(queued.size(), 64u);
    }

    constexpr int kInstances = 12;
    std::vector<std::unique_ptr<IPCClient>> clients;
    for (int i = 0; i < kInstances; ++i) {
        clients.push_back(makeClient({proPath}));
        clients.back()->connect();
    }
    for (auto& client : clients) {
        EXPECT_TRUE(eventually([&] { return !client->isStillConnecting(); }, 3000ms))
            << "the first attempt never finished";
        EXPECT_FALSE(client->isConnected());
    }
    std::this_thread::sleep_for(50ms);  // some workers are between attempts, some in one

    int hung = 0;
    for (auto& client : clients) {
        // Shared with the thread, which may still have to set the promise after this loop has gone
        // on without it.
        auto destroyed = std::make_shared<std::promise<void>>();
        auto done = destroyed->get_future();
        // Detached because joining a destructor that hangs would hang the test too. The thread
        // takes over the client, so leaving the loop does not destroy it a second time.
        std::thread([client = std::move(client), destroyed]() mutable {
            client.reset();
            // Set after the reset, so a ready future means that the destructor has returned.
            destroyed->set_value();
        }).detach();
        if (done.wait_for(3000ms) != std::future_status::ready) ++hung;
    }
    EXPECT_EQ(hung, 0) << "instances whose destruction did not return";
    // A connect still waiting gives up once the listener is gone, so nothing outlives the test.
    ::close(listener);
    for (const int fd : queued) ::close(fd);
    ::unlink(proPath.c_str());
    // Destructors that hung can finish now that the listener is closed; the pause lets them do so
    // before the fixture that their callbacks use goes away.
    if (hung > 0) std::this_thread::sleep_for(500ms);
    EXPECT_EQ(connected.load(), 0);
}

// The application's server and the plug-in find each other through the one folder rule,
// with and without XDG_DATA_HOME.
TEST(IPCClientFolder, ClientAndServerMeetInTheSameHome) {
    for (const bool withXdg : {false, true}) {
        SCOPED_TRACE(withXdg);
        const std::string xdg = std::string(std::getenv("HOME")) + "/xdg";
        // A null value removes the variable, which selects the folder under HOME.
        ScopedEnv env("XDG_DATA_HOME", withXdg ? xdg.c_str() : nullptr);
        // Must come after the environment is set, since the folder is worked out from it at the
        // call.
        const auto serverPath = qv::socketfolder::socketPath("pro_ipc.sock");
        ASSERT_TRUE(serverPath);
        LinkTestServer server(*serverPath);  // the application creates the folder
        ASSERT_TRUE(server.bound());
        // Gets no paths and finds the socket by itself; handing it the server's path would leave
        // the shared rule untested.
        IPCClient client;
        client.connect();
        const int fd = server.accept();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(server.send(fd, kWelcome + "\n"));
        EXPECT_TRUE(eventually([&] { return client.isConnectedToPro(); }));
    }
}

}  // namespace
}  // namespace quorvelle
