#include "engine/base/ProcessHeap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

// The arenas malloc has made so far, from its own report.
int arenaCount() {
    char* text = nullptr;
    std::size_t length = 0;
    FILE* report = open_memstream(&text, &length);
    if (report == nullptr) return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (std::string rest(text, length); rest.find("<heap nr=") != std::string::npos;) {
        rest.erase(0, rest.find("<heap nr=") + 1);
        ++count;
    }
    std::free(text);
    return count;
}

TEST(ProcessHeap, ThreadsAllocatingAtOnceShareAFewArenas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces malloc's";
#endif
    // Arenas are never given back: the count means something in a process of this test alone,
    // as ctest runs it.
    if (arenaCount() > 1) GTEST_SKIP() << "threads of earlier tests made arenas already";
    processHeap::configure();

    // Sixteen threads allocating at the same moment, as a reel's decoding threads do.
    constexpr int kThreads = 16;
    std::barrier together(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&together] {
            together.arrive_and_wait();
            auto* small = static_cast<volatile char*>(std::malloc(4096));
            small[0] = 1;  // used, so that the allocation stays
            together.arrive_and_wait();
            std::free(const_cast<char*>(small));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GE(arenaCount(), 1);
    EXPECT_LE(arenaCount(), processHeap::kArenas);
}

}  // namespace
}  // namespace qv
