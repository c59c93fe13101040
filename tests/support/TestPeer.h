#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// A plug-in's end of a connection to the application's socket, with blocking writes and reads
// bounded by a time-out.
class TestPeer {
public:
    // Connects to `path`, retrying until the server listens or the time-out passes (a zero
    // time-out tries once).
    static std::unique_ptr<TestPeer> connectTo(
        const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    explicit TestPeer(int fd) : fd_(fd) {}
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    // Writes all bytes (a line feed is not added).
    bool send(const std::string& bytes);
    bool sendLine(const std::string& line) { return send(line + "\n"); }
    // The next line without its line feed, or nothing at the time-out or the end of stream. A
    // zero time-out takes only what has already arrived.
    std::optional<std::string> readLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The first line that `wanted` accepts; the lines before it are taken and dropped.
    std::optional<std::string> lineWhere(
        const std::function<bool(const std::string&)>& wanted,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every whole line that has arrived, without waiting.
    std::vector<std::string> arrivedLines();
    // True once the server has closed the connection (reads to the end, dropping lines).
    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the server still holds the connection open, without reading anything.
    bool stillOpen() const;
    void close();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace qv::test
