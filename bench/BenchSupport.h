#pragma once

// What every benchmark prints beside its figures: the machine's load while it ran, and medians
// of runs taken in turns with their reference.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qv::bench {

// "load average 1.23 2.34 3.45" (1, 5 and 15 minutes), or a note that it is unknown.
inline std::string loadAverageText() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "load average unknown";
    char text[96];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The value at quantile q (0..1) of some durations; 0 for none.
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(q * double(values.size()));
    return values[std::min(values.size() - 1, index)];
}

inline double median(std::vector<double> values) { return quantile(std::move(values), 0.5); }

// Busy threads, each always runnable, until destroyed.
class CpuLoad {
public:
    explicit CpuLoad(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] {
                volatile uint64_t sum = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 100000; ++k) sum = sum + uint64_t(k);
            });
        }
    }
    ~CpuLoad() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace qv::bench
