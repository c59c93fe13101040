// The server over real sockets in the test's temporary home, with a recording model.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/link/IPCServer.h"
#include "app/link/PeerCheck.h"
#include "app/link/RefusalLog.h"
#include "engine/base/DiagnosticLogFile.h"
#include "engine/base/Scheduler.h"
#include "engine/base/SocketFolder.h"
#include "engine/base/VirtualClock.h"
#include "tests/link/LinkTestSupport.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::TestPeer;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Model calls are made by tasks that wait in main_ until the test runs it with runUntil or runFor.
// A test can therefore let messages pile up by not running it, and has to run it before it looks
// at what the model received.
class IPCServerTest : public ::testing::Test {
protected:
    // The settings have to exist before start, which hands them to the server by reference. The
    // folder is cleared here as well as in TearDown, so a socket left by an aborted run cannot
    // change the outcome.
    void SetUp() override {
        settings_ = test::installLoggingSettings();
        removeSocketFolder();
    }

    void TearDown() override {
        // The server goes first, while the executor, model and shell it was given still exist. The
        // variable is unset before the removal because the folder's place depends on it: the
        // removal then meets the default folder and not the one a test chose.
        server_.reset();
        if (xdgChanged_) unsetenv("XDG_DATA_HOME");
        removeSocketFolder();
    }

    // Tests of one process share the home: leave no socket folder to the next one.
    static void removeSocketFolder() {
        // With an error code remove_all does not throw when the removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(socketfolder::folder().value(), ignored);
    }

    void start(IPCServerOptions options = {}, const HostClock& clock = HostClock::system()) {
        server_ = std::make_unique<IPCServer>(main_, Scheduler::system(), clock, *settings_,
                                              options);
        // The model and the shell are set before start, so the first connection already finds
        // them. Tests about elapsed time pass a VirtualClock; the others run on the system clock.
        server_->setModel(&model_);
        server_->setShell(&shell_);
        server_->start();
    }

    static std::string path() { return IPCServer::socketPath().value(); }

    // Connects without waiting for anything.
    std::unique_ptr<TestPeer> dial() {
        auto peer = TestPeer::connectTo(path());
        // A missing server is recorded as a failure but does not end the test, and the caller gets
        // a null pointer.
        EXPECT_TRUE(peer) << "no server at " << path();
        return peer;
    }

    // The descriptor is the server's end of the connection, not the peer's: both ends live in this
    // process and have different numbers. It stays -1 when the connection was never announced.
    struct Connected {
        std::unique_ptr<TestPeer> peer;
        int fd = -1;
    };

    // Connects, reads its welcome, announces `track` and learns the server's descriptor of the
    // connection from the model's announcement.
    Connected connect(const std::string& track) {
        Connected c;
        c.peer = dial();
        if (!c.peer) return c;
        // The welcome is taken off the stream here, so the test's next readLine starts with what
        // came after it. An earlier connection still gets one more welcome for each later accept.
        EXPECT_EQ(c.peer->readLine(), R"({"type":"welcome"})");
        c.peer->sendLine(R"({"type":"hello","track":")" + track + R"(","label":"","band":0})");
        const std::string suffix = " track=" + track;
        std::string found;
        main_.runUntil([&] {
            for (const std::string& call : model_.matching("pluginConnectionAnnounced fd=")) {
                // The track ends the recorded call, so comparing the end finds "B" without also
                // accepting a longer name that begins with it.
                if (call.size() >= suffix.size() &&
                    call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    found = call;
                    return true;
                }
            }
            return false;
        });
        EXPECT_FALSE(found.empty()) << track << " was never announced";
        // stoi stops at the space before "track=", so "fd=12 track=A" gives 12.
        if (!found.empty()) c.fd = std::stoi(found.substr(std::string("pluginConnectionAnnounced fd=").size()));
        return c;
    }

    // Sends a hello from `peer` and runs the main thread until it is announced: every line the
    // peer sent before has then been dispatched and its task has run.
    void flush(TestPeer& peer, const std::string& marker) {
        // The marker becomes the connection's track, which later log lines then show, and it adds
        // two calls to the model's record. It has to be new within the test, since the wait asks
        // for exactly one registration that begins with it.
        peer.sendLine(R"({"type":"hello","track":")" + marker + R"("})");
        ASSERT_TRUE(main_.runUntil(
            [&] { return model_.count("registerPluginTrack " + marker) == 1; }))
            << marker;
    }

    bool runUntilCount(const std::string& prefix, size_t n,
                       std::chrono::milliseconds timeout = 20s) {
        // The count goes by the beginning of the call, and more than `n` matches also end the
        // wait, so a caller who needs an exact number checks it afterwards.
        return main_.runUntil([&] { return model_.count(prefix) >= n; }, timeout);
    }

    void setDataHome(const std::string& folder) {
        // This has to come before start and before the test asks for path(), as both follow the
        // variable. The flag makes TearDown take the change back for the next test.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        xdgChanged_ = true;
    }

    std::shared_ptr<InMemorySettings> settings_;
    test::TestMainExecutor main_;
    test::RecordingModel model_;
    test::RecordingShell shell_;
    // Declared after the settings, executor, model and shell, so it is destroyed before them even
    // without the reset in TearDown.
    std::unique_ptr<IPCServer> server_;
    bool xdgChanged_ = false;
};

// A newer plug-in's hello names its host before its track reaches the model; an older one's
// (no "host") reaches it as before.
// The stop lines the synchronisation log holds so far.
size_t stopLinesLogged() {
    // This is just the beginning of the logged line, which goes on with a remark about the hop.
    // The count covers the whole log, so callers compare it with a count they took earlier.
    const std::string stopLine = "STOP reçu sur le fil IPC";
    const std::string sync = test::syncLogText();
    size_t n = 0;
    for (size_t at = sync.find(stopLine); at != std::string::npos; at = sync.find(stopLine, at + 1))
        ++n;
    return n;
}

TEST_F(IPCServerTest, AHelloWithTheHostsNameReportsItBeforeTheTrack) {
    start();
    auto older = connect("A");
    EXPECT_EQ(model_.count("pluginHostAnnounced"), 0u);
    // A second hello on the same connection replaces its track A with B, so no new connection is
    // needed to play the newer plug-in.
    older.peer->sendLine(R"({"type":"hello","track":"B","host":"Ardour","label":"","band":0})");
    ASSERT_TRUE(runUntilCount("registerPluginTrack B", 1));
    const std::string announced = "pluginHostAnnounced fd=" + std::to_string(older.fd) + " Ardour";
    EXPECT_EQ(model_.matching("pluginHostAnnounced"), std::vector<std::string>{announced});
    const auto& calls = model_.calls;
    const auto host = std::find(calls.begin(), calls.end(), announced);
    const auto track = std::find(calls.begin(), calls.end(), "registerPluginTrack B");
    // Both calls are known to be there by now, so comparing their places in the record compares
    // the order in which the model got them.
    EXPECT_LT(host, track);
    EXPECT_EQ(server_->trackOf(older.fd), "B");
}

TEST_F(IPCServerTest, WelcomesEveryConnectionAndReportsConnectionsToTheModel) {
    start();
    auto a = connect("A");
    // The model hears of the connection and pushes its learned state before the first track is
    // registered. at() throws when calls are missing, where an index would read past the end.
    EXPECT_EQ(model_.calls.at(0), "pluginConnectionEstablished");
    EXPECT_EQ(model_.calls.at(1), "reconcileReelsOnPluginConnect");
    EXPECT_EQ(model_.calls.at(2), "pushLearnedStateToPlugins");
    EXPECT_EQ(model_.calls.at(3), "registerPluginTrack A");
    EXPECT_EQ(server_->trackOf(a.fd), "A");
    // The peer is opened by the test itself, so the process at the other end is this one.
    EXPECT_EQ(server_->peerPidOf(a.fd), getpid());

    auto b = connect("B");
    // Every accept welcomes all connections, the earlier ones included.
    EXPECT_EQ(a.peer->readLine(), R"({"type":"welcome"})");
    EXPECT_EQ(server_->connectionCount(), 2u);

    server_->sendToPlugin(R"({"type":"learn_started"})");
    EXPECT_EQ(a.peer->readLine(), R"({"type":"learn_started"})");
    EXPECT_EQ(b.peer->readLine(), R"({"type":"learn_started"})");

    // An empty track clears the recorded one and announces nothing.
    b.peer->sendLine(R"({"type":"hello","track":""})");
    // The empty hello makes no model call to wait for. This message follows it on the same
    // connection, so once it has arrived the hello has been handled too.
    b.peer->sendLine(R"({"type":"waveform_cleared"})");
    ASSERT_TRUE(runUntilCount("handleWaveformCleared", 1));
    EXPECT_EQ(server_->trackOf(b.fd), std::nullopt);
    // The two are A and B from connect; the empty track added none.
    EXPECT_EQ(model_.count("registerPluginTrack"), 2u);

    a.peer->close();
    ASSERT_TRUE(runUntilCount("pluginConnectionClosed", 1));
    // The closing is the last call, so with B still connected the model is not told that the
    // plug-ins are gone.
    EXPECT_EQ(model_.calls.back(), "pluginConnectionClosed fd=" + std::to_string(a.fd));
    EXPECT_EQ(server_->lastClosedPeerPid(), getpid());
    b.peer->close();
    // This call comes when the table has become empty, after the closing of the last connection
    // was reported.
    ASSERT_TRUE(runUntilCount("handlePluginSocketDisconnected", 1));
    const auto closed = model_.matching("pluginConnectionClosed");
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[1], "pluginConnectionClosed fd=" + std::to_string(b.fd));
    EXPECT_EQ(model_.calls.back(), "handlePluginSocketDisconnected");
    EXPECT_EQ(server_->connectionCount(), 0u);

    // The next connection into the empty table is the master: its positions are followed.
    auto c = connect("C");
    c.peer->sendLine(R"({"type":"pos","time":1.000,"playing":false})");
    EXPECT_TRUE(runUntilCount("updateFromPlugin", 1));
}

TEST_F(IPCServerTest, DispatchesEveryTypeFromTheMasterAndOnlySomeFromOthers) {
    start();
    // The first connection into the empty table is the master, so the order of these two lines
    // gives the roles.
    auto master = connect("Master");
    auto other = connect("Other");

    const std::string otherCache =
        R"({"type":"cache","rate":100.0000,"start":0.0000,"band":1,"samples":[0.5000]})";
    const std::vector<std::string> masterOnly = {
        R"({"type":"pos","time":5.000,"playing":true,"editOrigin":0.000,"rate":1.000,"wind":0,"looping":false})",
        R"({"type":"state","state":"scanning"})",
        R"({"type":"session_rate","base":25,"drop":0,"pull":0})",
        otherCache,
        R"({"type":"plugin_stop_trace","blocks":"x"})",
        R"({"type":"brand_new"})",
    };
    for (const std::string& line : masterOnly) other.peer->sendLine(line);
    // Absence cannot be waited for. Once the marker is through, the lines before it have been
    // handled, and a count of zero means they were ignored.
    flush(*other.peer, "Other2");
    EXPECT_EQ(model_.count("updateFromPlugin"), 0u);
    EXPECT_EQ(model_.count("updatePluginState"), 0u);
    EXPECT_EQ(model_.count("updateSessionFrameRate"), 0u);
    EXPECT_EQ(model_.count("loadPluginCache"), 0u);
    // An ignored cache still leaves a line with its length in bytes, which is why the message was
    // kept in a variable of its own.
    EXPECT_TRUE(contains(test::scrubLogText(),
                         "CACHE WAVEFORM ignoré (connexion auxiliaire fd=" +
                             std::to_string(other.fd) + ", " +
                             std::to_string(otherCache.size()) + " octets)\n"));

    // Acted on from any connection.
    const std::vector<std::string> anyConnection = {
        R"({"type":"band_settings","track":"Other","band":2,"label":"Musique","r":0.2,"g":0.4,"b":0.6,"a":0.8,"height":0.1,"vpos":0.7,"gain":1.5,"source":"Mix","expanded":false})",
        R"({"type":"tc_settings","on":true,"x":0.25,"y":0.9,"size":0.5,"bg":0.3})",
        R"({"type":"view_state","x":10,"y":20,"w":800,"h":450,"pinned":true})",
        R"({"type":"show_ui"})",
        R"({"type":"restore_reels","reels":[{"path":"/m/a.mov","startSeconds":0.000000,"durationSeconds":60.000000},{"path":"/m/b.mov","durationSeconds":1.0},{"path":"/m/c.mov","startSeconds":3600.000000}]})",
        R"({"type":"waveform_cleared"})",
        R"({"type":"learn_cancel"})",
        R"({"type":"learn_offline","startSeconds":1.000000,"endSeconds":2.000000})",
    };
    // The learn_offline message has to stay last in the list: the log check below fetches it with
    // back().
    for (const std::string& line : anyConnection) other.peer->sendLine(line);
    flush(*other.peer, "Other3");
    // Of the three reels two are offered. The second has no startSeconds and is left out; the
    // third has no durationSeconds and goes on with a length of 0.0.
    const std::vector<std::string> expectedModel = {
        "applySessionBandSettings band=2 label=Musique rgba=0.2,0.4,0.6,0.8 height=0.1 vpos=0.7 "
        "gain=1.5 source=Mix expanded=false",
        "applyTimecodeSettings on=true x=0.25 y=0.9 size=0.5 bg=0.3",
        "offerReelsRestore /m/a.mov@0.0+60.0 /m/c.mov@3600.0+0.0",
        "handleWaveformCleared",
        "cancelLearnFromPlugin",
    };
    for (const std::string& call : expectedModel) EXPECT_EQ(model_.count(call), 1u) << call;
    // The window state and the console belong to the shell and not to the model. The whole list is
    // compared, so their order counts too.
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{
                                "applySessionVideoWindowState 10.0,20.0,800.0,450.0 pinned=true",
                                "showConsole"}));
    const std::string scrub = test::scrubLogText();
    EXPECT_TRUE(contains(scrub, "SHOW UI : message reçu du plugin (fd=" +
                                    std::to_string(other.fd) + ")\n"));
    // The track is Other2 and not Other, because the first flush renamed the connection.
    EXPECT_TRUE(contains(scrub, "learn_offline reçu (fd=" + std::to_string(other.fd) +
                                    ", piste Other2) : " + anyConnection.back() + "\n"));
    EXPECT_TRUE(contains(scrub,
                         "learn_offline reçu et ignoré (pipeline auto-piloté depuis 2026-08-04)\n"));

    // From the master.
    const std::string masterCache =
        R"({"type":"cache","rate":100.0000,"start":1.5000,"band":2,"samples":[0.5000,0.2500,1.0000]})";
    const std::vector<std::string> fromMaster = {
        R"({"type":"pos","time":12.345,"playing":false,"editOrigin":3.000,"rate":1.000,"wind":-1,"looping":true,"sel":-1.000,"selEnd":-1.000})",
        R"({"type":"pos","time":12.5,"playing":false,"rate":80.0})",
        R"({"type":"pos","playing":false})",
        R"({"type":"state","state":"ready"})",
        R"({"type":"session_rate","base":30,"drop":1,"pull":0})",
        R"({"type":"session_rate","base":240,"drop":0,"pull":1})",
        R"({"type":"session_rate","base":250})",
        R"({"type":"session_rate","drop":1})",
        R"({"type":"session_rate","base":24,"drop":0,"pull":"unknown"})",
        masterCache,
        R"({ "type":"cache","rate":100,"samples":[0.5]})",
        R"({"type":"lite_settings","r":1})",
    };
    for (const std::string& line : fromMaster) master.peer->sendLine(line);
    flush(*master.peer, "Master2");
    // One of the three position lines arrives: the one with rate 80.0 and the one without a time
    // are dropped.
    EXPECT_EQ(model_.matching("updateFromPlugin"),
              std::vector<std::string>{"updateFromPlugin time=12.345 playing=false "
                                       "editOrigin=3.0 rate=1.0 wind=-1 looping=true"});
    EXPECT_EQ(model_.matching("updatePluginState"),
              std::vector<std::string>{"updatePluginState ready"});
    // Five lines give four calls. Bases 240 and 250 are out of range and arrive as 0 while the
    // other fields are kept, and the line without a base is dropped. A pull that is the word
    // "unknown" is passed on as unknown, not as false.
    EXPECT_EQ(model_.matching("updateSessionFrameRate"),
              (std::vector<std::string>{"updateSessionFrameRate base=30 drop=true pull=false",
                                        "updateSessionFrameRate base=0 drop=false pull=true",
                                        "updateSessionFrameRate base=0 drop=false pull=false",
                                        "updateSessionFrameRate base=24 drop=false pull=unknown"}));
    // The second cache line, with a space after its opening brace and neither start nor band,
    // loads nothing.
    EXPECT_EQ(model_.matching("loadPluginCache"),
              std::vector<std::string>{"loadPluginCache n=3 rate=100.0 start=1.5 band=2"});
    ASSERT_EQ(model_.cacheSamples.size(), 1u);
    // These values are exact in binary, so the floats can be compared without a tolerance.
    EXPECT_EQ(model_.cacheSamples[0], (std::vector<float>{0.5f, 0.25f, 1.0f}));
    const std::string scrubAfter = test::scrubLogText();
    // Three samples at 100 per second last 0.030 s, which puts the end at 1.500 + 0.030 = 1.530 s.
    EXPECT_TRUE(contains(scrubAfter, "CACHE WAVEFORM reçu (bande 2, piste Master) | start=1.500 s "
                                     "| rate=100.0/s | 3 échantillons | durée=0.030 s | "
                                     "fin=1.530 s | message=" +
                                         std::to_string(masterCache.size()) + " octets\n"));
    const std::string sync = test::syncLogText();
    const std::string baseLine = "session_rate avec une base hors de 0 à 120 i/s";
    ASSERT_TRUE(contains(sync, baseLine));
    // Two bases were out of range, 240 and 250, but the first and the last match are the same
    // place, so one line was written for both.
    EXPECT_EQ(sync.find(baseLine), sync.rfind(baseLine)) << "logged more than once";
}

TEST_F(IPCServerTest, AStopOfTheMasterIsLoggedWithItsHopBeforeThePositionArrives) {
    start();
    auto master = connect("M");
    // The connection has to be playing first, so that the next line is a change to stopped. The
    // third line repeats the stopped state and is no further stop.
    master.peer->sendLine(R"({"type":"pos","time":1.000,"playing":true})");
    master.peer->sendLine(R"({"type":"pos","time":1.100,"playing":false})");
    master.peer->sendLine(R"({"type":"pos","time":1.100,"playing":false})");
    // The second stop may be coalesced with the first.
    ASSERT_TRUE(runUntilCount("updateFromPlugin time=1.1 playing=false", 1));
    const std::string sync = test::syncLogText();
    const std::string stopLine = "STOP reçu sur le fil IPC (mesure du saut vers le thread principal)";
    ASSERT_TRUE(contains(sync, stopLine));
    EXPECT_EQ(sync.find(stopLine), sync.rfind(stopLine));
    // The hop from the reader to the main thread gets a line of its own. It is looked for after
    // the position has reached the model, when the hop is over.
    const size_t hop = sync.find("  saut IPC -> thread principal : ");
    ASSERT_NE(hop, std::string::npos);
    EXPECT_EQ(sync.find("  saut IPC", hop + 1), std::string::npos);
    EXPECT_TRUE(contains(sync.substr(hop), " ms\n"));
}

// Positions that arrive while the main thread is busy reach the model as the latest of each run
// of one play state, in order with the other messages; every change of play state arrives.
TEST_F(IPCServerTest, PositionsWaitingForTheMainThreadAreCoalescedWithoutLosingAPlayStateChange) {
    start();
    auto master = connect("M");
    const auto stops = stopLinesLogged;
    // Both numbers are taken after connect, so what the connection itself caused is left out of
    // the checks below.
    const size_t stopsBefore = stops();
    const size_t callsBefore = model_.calls.size();
    // Sends `count` positions whose whole second names the run and whose thousandths count up: run
    // 0 goes from 0.001 to 0.300. The time that reaches the model then shows which report of which
    // run survived.
    const auto run = [&](int whole, bool playing, int count) {
        for (int i = 1; i <= count; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, R"({"type":"pos","time":%d.%03d,"playing":%s})", whole,
                          i, playing ? "true" : "false");
            master.peer->sendLine(line);
        }
    };
    // The main thread runs none of it until all has been read.
    run(0, true, 300);
    // The play state is the same before and after this message. The reports on its two sides may
    // still not be merged, or the model would see them out of order with it.
    master.peer->sendLine(R"({"type":"state","state":"scanning"})");
    run(1, true, 300);
    run(2, false, 300);
    run(3, true, 300);
    run(4, false, 1);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // This waits on the log and not with main_, which would let the waiting tasks run. The two
    // stops are the starts of runs 2 and 4, and run 4 is the last line sent, so the second stop
    // means that all of it has been read.
    while (stops() < stopsBefore + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(stops(), stopsBefore + 2) << "the reader never reached the last stop";
    flush(*master.peer, "M2");

    std::vector<std::string> got(model_.calls.begin() + ptrdiff_t(callsBefore),
                                 model_.calls.end() - 2);  // without the marker's two calls
    // The 1201 positions become five, each the last of its run, with the state message still
    // between the first two.
    const std::vector<std::string> wanted = {
        "updateFromPlugin time=0.3 playing=true", "updatePluginState scanning",
        "updateFromPlugin time=1.3 playing=true", "updateFromPlugin time=2.3 playing=false",
        "updateFromPlugin time=3.3 playing=true", "updateFromPlugin time=4.001 playing=false",
    };
    ASSERT_EQ(got.size(), wanted.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_TRUE(got[i].starts_with(wanted[i])) << got[i] << " is not " << wanted[i];
    }

    // A main thread that keeps up sees every report.
    for (int i = 1; i <= 5; ++i) {
        master.peer->sendLine(R"({"type":"pos","time":)" + std::to_string(10 + i) +
                              R"(,"playing":false})");
        // Waiting after each report leaves none in the queue for the next one to replace, so all
        // five arrive.
        ASSERT_TRUE(runUntilCount("updateFromPlugin time=" + std::to_string(10 + i), 1));
    }
}

// A refused value in a position line never stands in for a real one: a refused origin reaches
// the model as absent (it keeps the last accepted one), also when its report replaces one
// waiting for the main thread that had one; any other refused value drops the line, and a line
// dropped is no stop. A line without an origin reads 0 (a host that has none).
TEST_F(IPCServerTest, ARefusedPositionValueNeverStandsInForARealOne) {
    start();
    auto master = connect("M");
    const size_t before = model_.calls.size();
    const auto stops = stopLinesLogged;
    const size_t stopsBefore = stops();
    // Read before the main thread runs: the second report replaces the first.
    master.peer->sendLine(R"({"type":"pos","time":1,"playing":true,"editOrigin":3600})");
    // The refused origin leaves the time 1.04 valid. This report replaces the one at 1 that still
    // waits, and takes over its origin of 3600.
    master.peer->sendLine(R"({"type":"pos","time":1.04,"playing":true,"editOrigin":1e300})");
    // From here on five lines each hold one value of the wrong kind and are dropped whole, so 1.04
    // stays the latest report. Two of them look like stops, this one and the last, which is why
    // the number of stops is compared below.
    master.peer->sendLine(R"({"type":"pos","time":1.08,"playing":"false","editOrigin":3600})");
    master.peer->sendLine(R"({"type":"pos","time":1.12,"playing":true,"rate":"1"})");
    master.peer->sendLine(R"({"type":"pos","time":1.16,"playing":true,"wind":0.5})");
    master.peer->sendLine(R"({"type":"pos","time":1.2,"playing":true,"looping":1})");
    master.peer->sendLine(R"({"type":"pos","time":"stop","playing":false})");
    // The reader writes this line's log line once it has read all the above.
    master.peer->sendLine(R"({"type":"learn_offline","mark":"burst read"})");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polling the log leaves main_ idle, so the first two reports are still waiting when the
    // second is read.
    while (!contains(test::scrubLogText(), "burst read") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(contains(test::scrubLogText(), "burst read"));
    EXPECT_EQ(stops(), stopsBefore);
    flush(*master.peer, "M2");
    int marker = 0;
    // Text, a huge negative number, a number just above ten million and a list are refused alike.
    // The flush after each one empties the queue, so there is no waiting report to take an origin
    // from and the model gets none: "kept".
    for (const char* origin : {R"("inf")", "-1e300", "10000001", "[3600]"}) {
        master.peer->sendLine(R"({"type":"pos","time":1.24,"playing":true,"editOrigin":)" +
                              std::string(origin) + "}");
        // The number makes each marker new, as flush needs.
        flush(*master.peer, "after " + std::to_string(++marker));
    }
    // An origin that is missing is not a refused one: it reads as 0 and replaces what was kept.
    master.peer->sendLine(R"({"type":"pos","time":1.28,"playing":true})");
    flush(*master.peer, "M3");

    std::vector<std::string> positions;
    for (size_t i = before; i < model_.calls.size(); ++i) {
        if (model_.calls[i].starts_with("updateFromPlugin")) positions.push_back(model_.calls[i]);
    }
    // The space at the end of each text closes the origin, so 3600.0 cannot match a longer number.
    const std::vector<std::string> wanted = {
        "updateFromPlugin time=1.04 playing=true editOrigin=3600.0 ",
        "updateFromPlugin time=1.24 playing=true editOrigin=kept ",
        "updateFromPlugin time=1.24 playing=true editOrigin=kept ",
        "updateFromPlugin time=1.24 playing=true editOrigin=kept ",
        "updateFromPlugin time=1.24 playing=true editOrigin=kept ",
        "updateFromPlugin time=1.28 playing=true editOrigin=0.0 ",
    };
    ASSERT_EQ(positions.size(), wanted.size()) << ::testing::PrintToString(positions);
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_TRUE(positions[i].starts_with(wanted[i])) << positions[i] << " is not " << wanted[i];
    }
}

TEST_F(IPCServerTest, IgnoresMalformedLinesWithoutEffect) {
    start();
    auto master = connect("M");
    const size_t before = model_.calls.size();
    // The samples mix text that is not JSON, invalid UTF-8, fields that are missing or of the
    // wrong type and an object that is never closed. Many name show_ui, whose effect would be seen
    // at once in the shell's calls.
    const std::string lines[] = {
        "not json",
        "\xFF\xFE{\"type\":\"show_ui\"}",
        "{\"type\":\"show_ui\",\"x\":\"\xC0\xAF\"}",
        "[\"show_ui\"]",
        R"({"type":["show_ui"]})",
        R"({"kind":"show_ui"})",
        R"({"type":"band_settings","band":3})",
        R"({"type":"view_state","x":1,"y":1,"w":100,"h":100})",
        R"({"type":"restore_reels","reels":[1]})",
        R"({"type":"pos","time":"12"})",
        R"({"type":"state","state":false})",
        R"({"type":"cache","rate": 100,"samples":[0.5]})",
        "{\"type\":\"show_ui\"",
        "\r",
    };
    for (const std::string& line : lines) master.peer->sendLine(line);
    // Two empty lines have to be passed over as well.
    master.peer->send("\n\n");
    flush(*master.peer, "M2");
    EXPECT_TRUE(shell_.calls.empty());
    EXPECT_EQ(model_.calls.size(), before + 2) << "only the marker's two calls";
    // Malformed lines do not cost the peer its connection, unlike a line that is too long.
    EXPECT_EQ(server_->connectionCount(), 1u);
}

// A hello whose track holds an escaped zero byte or malformed UTF-8 is refused as a whole, as
// malformed lines are: the connection keeps the track it announced and the model hears nothing.
// Unlike other malformed lines it is logged (the user would miss the instance), once a minute
// per peer.
TEST_F(IPCServerTest, AHelloWhoseTrackIsNoTextIsRefusedWithOneLogLine) {
    start();
    auto master = connect("M");
    const size_t before = model_.calls.size();
    const std::string refusal = "IPC refus : hello";
    const auto refusals = [&] {
        size_t count = 0;
        const std::string log = test::syncLogText();
        for (size_t at = log.find(refusal); at != std::string::npos;
             at = log.find(refusal, at + 1)) {
            ++count;
        }
        return count;
    };
    // The log may already hold such lines, so what counts is the difference from here.
    const size_t logged = refusals();
    // In the raw string the zero byte stays an escape of six plain characters, so the line itself
    // holds no zero byte; it appears once the JSON is decoded. The next line sends its bad byte as
    // it is.
    master.peer->sendLine(R"({"type":"hello","track":"ab\u0000cd"})");
    master.peer->sendLine("{\"type\":\"hello\",\"track\":\"Dia\xFF\"}");
    // This message marks the end in place of flush, whose hello would replace the track that has
    // to be still "M".
    master.peer->sendLine(R"({"type":"tc_settings","on":true})");
    ASSERT_TRUE(runUntilCount("applyTimecodeSettings", 1));
    EXPECT_EQ(model_.calls.size(), before + 1) << "only the timecode box's call";
    EXPECT_EQ(server_->trackOf(master.fd), "M");
    // Two hellos were refused within a minute by the same peer, so the second adds no line, and
    // the text checked below is that of the first.
    EXPECT_EQ(refusals(), logged + 1) << test::syncLogText();
    EXPECT_TRUE(contains(test::syncLogText(),
                         "IPC refus : hello avec un octet nul dans le nom "
                         "de piste (fd=" +
                             std::to_string(master.fd)));
}

TEST_F(IPCServerTest, AcceptsALineOfTheFullLengthAndCutsOneByteLonger) {
    start();
    auto master = connect("M");
    // {"type":"hello","track":"xxx..."} of 16,777,215 bytes, then its line feed.
    const std::string head = R"({"type":"hello","track":")";
    const std::string tail = R"("})";
    const size_t lineBytes = 16'777'215;
    // The padding fills what the head and the tail leave, so the line has exactly the length
    // wanted. With its line feed that makes 16,777,216 bytes, the number in the log line below.
    std::string line = head + std::string(lineBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(line.size(), lineBytes);
    ASSERT_TRUE(master.peer->sendLine(line));
    // Generous: a loaded machine reads and parses 16 MiB slowly in a debug build.
    ASSERT_TRUE(runUntilCount("registerPluginTrack xxx", 1, 120s));
    // The length shows that the track arrived whole and was not cut on the way.
    EXPECT_EQ(model_.matching("registerPluginTrack xxx")[0].size(),
              std::string("registerPluginTrack ").size() + lineBytes - head.size() - tail.size());

    // One byte more: the connection ends although the last chunk holds the line feed.
    line.insert(head.size(), "y");
    master.peer->sendLine(line);
    ASSERT_TRUE(runUntilCount("pluginConnectionClosed", 1, 120s));
    EXPECT_EQ(model_.count("registerPluginTrack y"), 0u);
    EXPECT_TRUE(master.peer->waitClosed());
    EXPECT_TRUE(contains(test::syncLogText(),
                         "IPC: message > 16777216 octets sans fin de ligne, connexion coupée\n"));
}

TEST_F(IPCServerTest, TakesTheMasterRoleOverAfterTheMasterStoodStill) {
    // This clock moves with advance alone, so a slow machine cannot make the master look stale.
    VirtualClock clock;
    start({}, clock);
    auto first = connect("First");
    auto second = connect("Second");
    first.peer->sendLine(R"({"type":"pos","time":1.000,"playing":false})");
    ASSERT_TRUE(runUntilCount("updateFromPlugin", 1));

    clock.advance(1'400'000'000);
    second.peer->sendLine(R"({"type":"pos","time":2.000,"playing":true})");
    flush(*second.peer, "Second2");
    // After 1.4 s the second connection's changing report is not enough: the master is still
    // within its 1.5 s.
    EXPECT_EQ(model_.count("updateFromPlugin"), 1u);

    // The total is now 1.6 s since the master's report. The next report differs from the second
    // connection's last one, so it counts as an advance and takes the role.
    clock.advance(200'000'000);
    second.peer->sendLine(R"({"type":"pos","time":2.100,"playing":true})");
    ASSERT_TRUE(runUntilCount("updateFromPlugin", 2));
    // Fields missing from the line read as origin 0, rate 1, no wind and no loop. The report that
    // wins the role is itself passed on, so no position is lost in the change.
    EXPECT_EQ(model_.matching("updateFromPlugin")[1],
              "updateFromPlugin time=2.1 playing=true editOrigin=0.0 rate=1.0 wind=0 "
              "looping=false");
    EXPECT_TRUE(contains(test::scrubLogText(), "IPC maître : bascule fd=" +
                                                   std::to_string(first.fd) + " → fd=" +
                                                   std::to_string(second.fd) +
                                                   " (maître figé > 1,5 s)\n"));
    // The old master's reports are no longer followed.
    first.peer->sendLine(R"({"type":"pos","time":9.000,"playing":true})");
    // The marker shows that the old master's report was handled before its absence is checked.
    flush(*first.peer, "First2");
    EXPECT_EQ(model_.count("updateFromPlugin"), 2u);
}

// A peer that never reads must not hold up the others; it is cut once its buffer stops moving.
TEST_F(IPCServerTest, AStuckPeerDoesNotStallTheOthersAndIsCut) {
    IPCServerOptions options;
    // Half a second in place of the default, so the cut comes soon enough for a test.
    options.writeStallLimitNs = 500'000'000;
    start(options);
    auto stuck = connect("Stuck");
    auto reader = connect("Reader");

    // 400 lines with 16 KiB of padding are about 6.5 MB for each peer, so the one that does not
    // read leaves its buffer full while the server still has lines for it.
    constexpr int kLines = 400;
    const std::string padding(16 * 1024, 'p');
    // The result comes through a future, so the test can wait for it with a limit, which join does
    // not offer.
    std::promise<std::vector<int>> received;
    auto receivedLater = received.get_future();
    // This peer has to read while the lines are being sent, or it would get stuck just like the
    // other.
    std::thread readerThread([&] {
        std::vector<int> numbers;
        while (numbers.size() < static_cast<size_t>(kLines)) {
            // Thirty seconds without a line end the loop, and the shorter list then fails the
            // comparison below.
            const auto line = reader.peer->readLine(30s);
            if (!line) break;
            // Other lines, such as a welcome, are passed over and not counted.
            if (line->rfind(R"({"type":"seq","n":)", 0) != 0) continue;
            numbers.push_back(std::stoi(line->substr(std::string(R"({"type":"seq","n":)").size())));
        }
        received.set_value(numbers);
    });
    for (int i = 0; i < kLines; ++i) {
        server_->sendToPlugin(R"({"type":"seq","n":)" + std::to_string(i) + R"(,"pad":")" +
                              padding + R"("})");
    }
    ASSERT_EQ(receivedLater.wait_for(60s), std::future_status::ready);
    readerThread.join();
    std::vector<int> expected(kLines);
    for (int i = 0; i < kLines; ++i) expected[i] = i;
    // Equal lists mean that no line was lost, doubled or moved.
    EXPECT_EQ(receivedLater.get(), expected);

    ASSERT_TRUE(runUntilCount("pluginConnectionClosed", 1));
    // The list has one entry, so the reading peer was not cut along with the stuck one.
    EXPECT_EQ(model_.matching("pluginConnectionClosed"),
              std::vector<std::string>{"pluginConnectionClosed fd=" + std::to_string(stuck.fd)});
    EXPECT_TRUE(contains(test::syncLogText(),
                         "IPC : pair bloqué (fd=" + std::to_string(stuck.fd) + ", "));
    // The reader is still served.
    server_->sendToPlugin(R"({"type":"offline_done"})");
    EXPECT_EQ(reader.peer->readLine(), R"({"type":"offline_done"})");
}

TEST_F(IPCServerTest, ManyConnectCyclesLeaveDescriptorsAndThreadsAsTheyWere) {
    start();
    {
        // One connection comes and goes before the counting, so what the first use sets up for
        // good is part of the baseline.
        auto warmUp = dial();
        ASSERT_EQ(warmUp->readLine(), R"({"type":"welcome"})");
    }
    ASSERT_TRUE(main_.runUntil([&] { return model_.count("pluginConnectionClosed") == 1; }));
    // Its reader thread ends just after its clean-up.
    std::this_thread::sleep_for(100ms);
    const size_t threadsBefore = test::threadCount();
    const size_t descriptorsBefore = test::openDescriptorCount();
    // Closed connections are cleaned up by their readers, which a loaded machine can leave
    // behind: past the cap a new one would be refused, as it should be, so the cycles keep to
    // half of it.
    const size_t half = IPCServerOptions{}.maxConnections / 2;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(main_.runUntil([&] { return server_->connectionCount() < half; }));
        // The peer is destroyed at the end of each turn, which closes its end and leaves the
        // clean-up to the server.
        auto peer = dial();
        ASSERT_TRUE(peer);
        ASSERT_EQ(peer->readLine(), R"({"type":"welcome"})") << "cycle " << i;
    }
    EXPECT_TRUE(main_.runUntil([&] {
        // 1001 is the 1000 cycles and the one before them. The closing is reported before the
        // reader thread has ended, so threads and descriptors are waited for as well.
        return model_.count("pluginConnectionClosed") == 1001 &&
               server_->connectionCount() == 0 && test::threadCount() <= threadsBefore &&
               test::openDescriptorCount() <= descriptorsBefore;
    }));
    EXPECT_LE(test::threadCount(), threadsBefore);
    EXPECT_EQ(test::openDescriptorCount(), descriptorsBefore);
    EXPECT_EQ(model_.count("pluginConnectionClosed"), 1001u);
}

// Out of descriptors, accept fails; the loop backs off and accepts once descriptors are free.
TEST_F(IPCServerTest, AcceptLoopSurvivesRunningOutOfDescriptors) {
    start();
    {
        auto warmUp = dial();
        ASSERT_EQ(warmUp->readLine(), R"({"type":"welcome"})");
    }
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    // Every number below the lowest free one is taken: the peer's socket gets that one and the
    // server's accept finds none.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = previous;
    // The limit is one above the highest number allowed. If 12 is the lowest free one, the limit
    // is 13: the peer's socket gets 12 and nothing is left for accept.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The kernel completes a connection to a listening socket before it is accepted, so this can
    // succeed while the server has no descriptor for it.
    auto peer = TestPeer::connectTo(path(), 2s);
    const auto duringShortage = peer ? peer->readLine(500ms) : std::nullopt;
    // The old limit comes back before the checks, because a failing ASSERT leaves the test and
    // would pass the shortage on to the tests after it.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &previous), 0);
    ASSERT_TRUE(peer);
    EXPECT_EQ(duringShortage, std::nullopt);
    // The welcome arrives on the same connection, which waited through the shortage and did not
    // have to be dialled again.
    EXPECT_EQ(peer->readLine(), R"({"type":"welcome"})");
}

TEST_F(IPCServerTest, StopWithPeersConnectedReturnsClosesThemAndRemovesTheSocket) {
    start();
    auto a = connect("A");
    auto b = connect("B");
    const size_t callsBefore = model_.calls.size();
    // stop runs on another thread so that a hang shows as a timeout. Meanwhile nobody runs main_,
    // so stop also has to return without waiting for a task on the main thread.
    auto stopped = std::async(std::launch::async, [this] { server_->stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(a.peer->waitClosed());
    EXPECT_TRUE(b.peer->waitClosed());
    struct stat st {};
    EXPECT_NE(lstat(path().c_str(), &st), 0) << "socket file left behind";
    // Tasks that were still queued when the server stopped get their chance to run here, and none
    // may reach the model.
    main_.runFor(200ms);
    EXPECT_EQ(model_.calls.size(), callsBefore) << ::testing::PrintToString(model_.calls);
    EXPECT_FALSE(TestPeer::connectTo(path(), 200ms));
}

TEST_F(IPCServerTest, AllowListRefusesOtherExecutablesAndTheRelaxedSettingLetsThemIn) {
    // The setting holds paths separated by colons. The peer is this test's own executable, which
    // is neither of the two.
    settings_->set(PeerPolicy::kAllowedExecutablesKey, std::string("/usr/bin/true:/bin/sh"));
    start();
    auto refused = dial();
    // A refused peer can connect, but it is closed without a welcome.
    EXPECT_TRUE(refused->waitClosed());
    EXPECT_EQ(refused->readLine(100ms), std::nullopt);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_TRUE(contains(test::syncLogText(), "IPC REFUS : le pair (pid " +
                                                  std::to_string(getpid()) +
                                                  ") n'est pas un hôte autorisé (" + self + ")\n"));

    // The server keeps running while the setting changes, so the list has to be read again for a
    // new connection.
    settings_->set(PeerPolicy::kAllowedExecutablesKey, "/usr/bin/true:" + self);
    auto allowed = dial();
    EXPECT_EQ(allowed->readLine(), R"({"type":"welcome"})");

    // The test's own path leaves the list again, so the relaxed setting alone can explain the next
    // welcome.
    settings_->set(PeerPolicy::kAllowedExecutablesKey, std::string("/usr/bin/true"));
    settings_->set(PeerPolicy::kAllowUnverifiedKey, true);
    auto relaxed = dial();
    EXPECT_EQ(relaxed->readLine(), R"({"type":"welcome"})");
    EXPECT_TRUE(contains(test::syncLogText(),
                         "IPC : vérification du pair DÉSACTIVÉE (ipcAllowUnverifiedPeers)\n"));
    // Three peers connected and two were reported: the model does not hear of a refused one.
    EXPECT_TRUE(main_.runUntil([&] { return model_.count("pluginConnectionEstablished") == 2; }));
}

TEST_F(IPCServerTest, ARefusedPeerComingBackIsLoggedOnceAMinuteWithACount) {
    VirtualClock clock;
    settings_->set(PeerPolicy::kAllowedExecutablesKey, std::string("/usr/bin/true"));
    start({}, clock);
    const std::string refusal = "IPC REFUS : le pair (pid " + std::to_string(getpid()) + ")";
    auto lines = [&] {
        size_t count = 0;
        const std::string log = test::syncLogText();
        for (size_t at = log.find(refusal); at != std::string::npos;
             at = log.find(refusal, at + 1)) {
            ++count;
        }
        return count;
    };
    // The clock stands still, so all five fall within one interval: the first is logged and the
    // other four are just counted.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(dial()->waitClosed());
    EXPECT_EQ(lines(), 1u);
    // Exactly one interval is enough for the next refusal to be logged, and its line carries the
    // four counted before.
    clock.advance(RefusalLog::kIntervalNs);
    EXPECT_TRUE(dial()->waitClosed());
    EXPECT_EQ(lines(), 2u);
    EXPECT_TRUE(contains(test::syncLogText(),
                         "(et 4 autres refus de ce pair depuis la ligne précédente)\n"));
}

TEST_F(IPCServerTest, RefusesConnectionsBeyondTheCap) {
    IPCServerOptions options;
    options.maxConnections = 2;
    start(options);
    auto a = connect("A");
    auto b = connect("B");
    auto c = dial();
    // The cap does not stop the connect itself: the peer is let in by the kernel and then closed
    // by the server.
    EXPECT_TRUE(c->waitClosed());
    EXPECT_TRUE(contains(test::syncLogText(), "IPC refus : trop de connexions (2)"));
    b.peer->close();
    // The place is free once the closing has been handled, so dialling before that could still
    // meet the cap.
    ASSERT_TRUE(runUntilCount("pluginConnectionClosed", 1));
    auto d = dial();
    EXPECT_EQ(d->readLine(), R"({"type":"welcome"})");
}

TEST_F(IPCServerTest, AtTheCapTheLongestSilentConnectionGivesWay) {
    VirtualClock clock;
    IPCServerOptions options;
    options.maxConnections = 3;
    // The times below are counted from the start: A and the quiet one connect at 0 s, the younger
    // one at 2 s, and the two further attempts come at 4 s and 6 s.
    options.silentGiveWayNs = 5 * kNsPerSecond;
    start(options, clock);
    auto a = connect("A");
    auto quiet = dial();  // never says a word
    ASSERT_EQ(quiet->readLine(), R"({"type":"welcome"})");
    clock.advance(2 * kNsPerSecond);
    auto quieter = dial();  // younger, silent too
    ASSERT_EQ(quieter->readLine(), R"({"type":"welcome"})");
    // All three have to be counted as connected before the cap can be tested.
    ASSERT_TRUE(runUntilCount("pluginConnectionEstablished", 3));

    // Within the silence allowed, the cap holds.
    clock.advance(2 * kNsPerSecond);
    // A speaks again at 4 s. Otherwise it would be as old as the quiet one, and the choice between
    // them would prove nothing.
    flush(*a.peer, "A2");
    auto early = dial();
    // The quiet one has been silent for 4 s of the 5 allowed, so nobody gives way and the new peer
    // is refused.
    EXPECT_TRUE(early->waitClosed());

    // Past it, the longest silent one makes room; the one that spoke and the younger stay.
    clock.advance(2 * kNsPerSecond);
    flush(*a.peer, "A3");
    // At 6 s the quiet one has been silent for 6 s, past the limit, and the younger one for 4 s.
    // One place is freed and the new peer gets it.
    auto plugin = dial();
    EXPECT_EQ(plugin->readLine(), R"({"type":"welcome"})");
    EXPECT_TRUE(quiet->waitClosed());
    ASSERT_TRUE(runUntilCount("pluginConnectionClosed", 1));
    // The table was not empty at any moment, so the model must not hear that the plug-ins are
    // gone.
    EXPECT_EQ(model_.count("handlePluginSocketDisconnected"), 0u);
    EXPECT_TRUE(contains(test::syncLogText(), "IPC : connexion muette fd="));
    // An answer to its first hello shows that the younger one is still served, not merely counted.
    flush(*quieter, "Q");
    EXPECT_EQ(server_->connectionCount(), 3u) << "A, the younger silent one and the new one";
}

TEST_F(IPCServerTest, MakesTheFolderPrivateAndReplacesOnlyAStaleSocket) {
    const std::string folder = socketfolder::folder().value();
    std::filesystem::create_directories(folder);
    // The folder starts out open to others, so the 0700 found below has to come from the server.
    // chmod sets the mode exactly, while the mode at creation depends on the umask.
    chmod(folder.c_str(), 0755);
    // A socket left by an earlier run: bound, then abandoned without unlinking.
    {
        const int old = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte is held back, so the path ends with a zero.
        std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(old, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Closing a bound socket does not remove its file, so the path stays occupied with nobody
        // listening.
        close(old);
    }
    start();
    auto peer = dial();
    ASSERT_EQ(peer->readLine(), R"({"type":"welcome"})");
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // lstat looks at the entry itself and would not follow a link to some other socket.
    ASSERT_EQ(lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IPCServerTest, LeavesAnOrdinaryFileAtTheSocketPathAlone) {
    const std::string folder = socketfolder::folder().value();
    std::filesystem::create_directories(folder);
    std::ofstream(path()) << "not a socket";
    start();
    // No connection can tell when the server has made its attempt, so the test gives it a fixed
    // time.
    std::this_thread::sleep_for(300ms);
    struct stat st {};
    ASSERT_EQ(lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(contains(test::syncLogText(), "un fichier qui n'est pas un socket occupe " +
                                                  path()));
    // Destroying the server also cleans up the socket path, and that must spare a file the server
    // did not make.
    server_.reset();
    EXPECT_EQ(lstat(path().c_str(), &st), 0) << "stop() removed a file that is not a socket";
}

TEST_F(IPCServerTest, RefusesASymlinkedSocketFolder) {
    const std::string home = std::getenv("HOME");
    const std::string real = home + "/elsewhere";
    // Remains of an earlier run would make creating the link fail, so both folders start empty.
    std::filesystem::remove_all(real);
    std::filesystem::remove_all(home + "/data");
    std::filesystem::create_directories(real);
    std::filesystem::create_directories(home + "/data");
    // The link stands where the server expects its own folder and leads to a real, usable one, so
    // the link itself is the reason for the refusal.
    std::filesystem::create_symlink(real, home + "/data/Quorvelle");
    setDataHome(home + "/data");
    start();
    EXPECT_FALSE(TestPeer::connectTo(path(), 300ms));
    EXPECT_TRUE(contains(test::syncLogText(), "dossier du socket refusé : " + home +
                                                  "/data/Quorvelle"));
    // Nothing may have been created through the link in the folder behind it.
    EXPECT_FALSE(std::filesystem::exists(real + "/pro_ipc.sock"));
}

TEST_F(IPCServerTest, RefusesASocketPathTooLongForTheAddress) {
    const std::string home = std::getenv("HOME");
    // A Unix socket address holds 108 bytes of path on Linux, and the folder name alone takes 120.
    const std::string longFolder = home + "/" + std::string(120, 'd');
    setDataHome(longFolder);
    start();
    const std::string full = longFolder + "/Quorvelle/pro_ipc.sock";
    // The failure is reported to the model with its reason and the full path, not just to the log.
    // It arrives as a task, so main_ has to run first.
    ASSERT_TRUE(runUntilCount("pluginServingChanged", 1));
    EXPECT_EQ(model_.matching("pluginServingChanged"),
              std::vector<std::string>{
                  "pluginServingChanged chemin du socket trop long pour une adresse Unix (" +
                  full + ")"});
    EXPECT_TRUE(contains(test::syncLogText(), "chemin du socket trop long"));
}

}  // namespace
}  // namespace qv
