/*
 * Checks that raiseAllThreads gives one nice value to threads already running, to the calling
 * thread and to threads started later, and that describe words the outcome for the log. How far
 * the value may go depends on the rights of the process, so the first test compares with the value
 * granted; the second feeds describe fixed outcomes.
 */
#include "engine/base/ProcessPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace qv {
namespace {

// Linux keeps a nice value per thread, and PRIO_PROCESS accepts a thread id.
int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// A thread that runs until released and answers its nice value on request.
class Waiting {
public:
    Waiting()
        : thread_([this] {
              while (!released_) {
                  if (asked_.exchange(false)) niceValue_.set_value(niceOfThisThread());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Waiting() {
        released_ = true;
        thread_.join();
    }
    // Good for one call per object: a promise hands out its future once, and a second get_future
    // throws.
    int niceValue() {
        asked_ = true;
        return niceValue_.get_future().get();
    }

private:
    std::atomic<bool> released_{false};
    std::atomic<bool> asked_{false};
    std::promise<int> niceValue_;
    // Declared last so that the flags and the promise exist before the thread starts reading them.
    std::thread thread_;
};

TEST(ProcessPriority, ThreadsRunningBeforeAndStartedAfterTakeTheValueTheSystemGrants) {
    Waiting before;
    const processPriority::Outcome outcome = processPriority::raiseAllThreads();
    // A new thread inherits the nice value of its creator, so this one needs no call of its own.
    const int started = std::async(std::launch::async, niceOfThisThread).get();
    EXPECT_EQ(niceOfThisThread(), outcome.after);
    EXPECT_EQ(before.niceValue(), outcome.after);
    EXPECT_EQ(started, outcome.after);
    EXPECT_EQ(outcome.refused, 0);
    if (outcome.after == processPriority::kLatencyCriticalNice) {
        // If the value moved, at least two threads did: this one and the waiting one.
        EXPECT_GE(outcome.threadsRaised, outcome.before > outcome.after ? 2 : 0);
        EXPECT_EQ(processPriority::describe(outcome).find("RLIMIT_NICE"), std::string::npos);
    } else {
        // Not allowed here (no CAP_SYS_NICE, a low RLIMIT_NICE): the log line says how to allow it.
        EXPECT_NE(processPriority::describe(outcome).find("RLIMIT_NICE"), std::string::npos);
    }
    // Asked again, nothing moves.
    EXPECT_EQ(processPriority::raiseAllThreads().threadsRaised, 0);
}

TEST(ProcessPriority, TheLogLineSaysWhatTheSystemRefused) {
    struct Case {
        processPriority::Outcome outcome;
        const char* says;
        const char* neverSays;
    };
    // Rows two and three end above the -10 asked for, so the line names the limit; row four
    // reached -10 and only counts its two refusals.
    const Case cases[] = {
        {{0, -10, 12, 0, -20}, "nice 0 -> -10 (asked -10, 12 thread(s) moved)", "RLIMIT_NICE"},
        {{0, 0, 0, 0, 20}, "the system allows no lower value (RLIMIT_NICE)", "below"},
        {{0, -5, 9, 0, -5}, "the system allows nothing below -5 (RLIMIT_NICE)", "no lower"},
        {{0, -10, 3, 2, -20}, "3 thread(s) moved, 2 refused", "RLIMIT_NICE"},
    };
    for (const Case& c : cases) {
        const std::string line = processPriority::describe(c.outcome);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find(c.neverSays), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qv
