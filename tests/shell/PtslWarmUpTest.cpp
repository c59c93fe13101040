/*
 * Starts the warm-up with a small shell script in place of the real client. The script leaves a
 * file behind when it runs, so that file tells whether a process was started, with which arguments
 * and with what output. The tests poll or sleep before they look, because they do not count on the
 * client having finished when the call returns.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/shell/PtslWarmUp.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Exe = WaveformViewModel::PtslExecutable;

// A client that records its arguments and what its standard output is.
std::string writeRecordingClient(const std::string& folder) {
    const std::string path = folder + "/ptsl_learn";
    // The script reads the link of its own descriptor 1 to learn where its output goes. It writes
    // args.tmp and renames it to args, so a reader that sees args finds both lines complete.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "out=$(readlink /proc/$$/fd/1)\n"
                        << "printf '%s\\n%s\\n' \"$*\" \"$out\" > \"" << folder << "/args.tmp\"\n"
                        << "mv \"" << folder << "/args.tmp\" \"" << folder << "/args\"\n"
                        << "echo noise\n";
    chmod(path.c_str(), 0755);
    return path;
}

TEST(PtslWarmUp, CompiledClientRunsOnceWithHelpOnTheNullDevice) {
    const std::string folder = std::string(std::getenv("HOME")) + "/compiled";
    fs::create_directories(folder);
    const std::string client = writeRecordingClient(folder);
    ASSERT_TRUE(prewarmPtslExecutable(Exe{Exe::Kind::compiled, client}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(folder + "/args") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(folder + "/args");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "--help\n/dev/null\n");
}

TEST(PtslWarmUp, ScriptFormOrNoClientStartsNothing) {
    const std::string folder = std::string(std::getenv("HOME")) + "/script";
    fs::create_directories(folder);
    const std::string client = writeRecordingClient(folder);
    EXPECT_FALSE(prewarmPtslExecutable(Exe{Exe::Kind::script, client}));
    EXPECT_FALSE(prewarmPtslExecutable(std::nullopt));
    // Absence needs a wait: a client started by mistake would take a moment to write its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(folder + "/args"));
}

TEST(PtslWarmUp, AClientThatCannotStartIsDroppedSilently) {
    // The result is true even though the path cannot be run, so true does not prove that a client
    // started.
    EXPECT_TRUE(prewarmPtslExecutable(Exe{Exe::Kind::compiled, "/nonexistent/ptsl_learn"}));
}

}  // namespace
}  // namespace qv
