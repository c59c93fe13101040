// A stand-in host for the end-to-end tests and the latency benchmark: loads the built plug-in
// bundle through JUCE's plug-in hosting, runs its audio in real time on a thread of its own and
// its message thread on the main thread, and follows commands read from standard input:
//   play | stop | locate <seconds> | track <name> | quit
// Usage: qv_e2e_host <bundle> [state chunk file]
// Prints "ready, ..." with what its saved state holds once the plug-in runs; exits on "quit" or the end of its input.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/core/StateChunk.h"
#include "tests/hosting/HostedPlugin.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qv_e2e_host <bundle> [state chunk file]\n";
        return 2;
    }
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 480;  // 10 ms
    std::string error;
    auto plugin = quorvelle::hosting::HostedPlugin::load(argv[1], kRate, kBlock, error);
    if (!plugin) {
        std::cerr << error << '\n';
        return 1;
    }
    if (argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::vector<uint8_t> chunk((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        plugin->loadState(chunk);
    }
    plugin->setFrameRate(25, false);

    std::atomic<bool> running{true};
    std::mutex commandMutex;
    std::vector<std::string> commands;  // guarded by commandMutex

    std::thread audio([&] {
        auto next = std::chrono::steady_clock::now();
        while (running) {
            plugin->process(1);
            next += std::chrono::microseconds(10'000);
            std::this_thread::sleep_until(next);
        }
    });
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard lock(commandMutex);
            commands.push_back(line);
        }
        std::lock_guard lock(commandMutex);
        commands.push_back("quit");
    });
    input.detach();  // blocked in a read; ends with the process

    {
        const auto state = plugin->saveState();
        const auto header = quorvelle::statechunk::checkHeader(state.data(), state.size());
        const auto data = quorvelle::statechunk::readBody(state.data(), state.size()).data;
        std::cout << "ready, state of " << state.size() << " bytes, "
                  << (header == quorvelle::statechunk::Header::readable ? "readable" : "raw")
                  << ", " << data.segments.size() << " segments" << std::endl;
    }
    while (running) {
        quorvelle::hosting::pumpMessages(5);
        std::vector<std::string> pending;
        {
            std::lock_guard lock(commandMutex);
            pending.swap(commands);
        }
        for (const std::string& command : pending) {
            if (command == "play") {
                plugin->setTransport(plugin->transportSeconds(), true);
            } else if (command == "stop") {
                plugin->setTransport(plugin->transportSeconds(), false);
            } else if (command.rfind("locate ", 0) == 0) {
                plugin->setTransport(std::stod(command.substr(7)), false);
            } else if (command.rfind("track ", 0) == 0) {
                plugin->setTrackName(command.substr(6));
            } else if (command == "quit") {
                running = false;
            }
        }
    }
    audio.join();
    plugin.reset();
    quorvelle::hosting::shutdown();
    std::_Exit(0);  // the reader thread may still block on its input
}
