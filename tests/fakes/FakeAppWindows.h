#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/AppWindows.h"

namespace qv::test {

// This application's windows for the window curtain's tests: a stack, front first, of windows
// that are visible or not, the key window, and the calls received in order ("out 2", "front 1",
// "key 3").
class FakeAppWindows final : public automation::AppWindows {
public:
    using Id = automation::AppWindowId;

    // A window at the back of the stack.
    Id add(bool visible = true) {
        const Id id{nextId_++};
        stack_.push_back(Window{id, visible});
        return id;
    }
    void setKey(std::optional<Id> window) { key_ = window; }

    // The windows visible now, front first (what visibleWindows() answers).
    std::vector<Id> visibleWindows() override {
        std::vector<Id> visible;
        for (const Window& window : stack_) {
            if (window.visible) visible.push_back(window.id);
        }
        return visible;
    }
    std::optional<Id> keyWindow() override { return key_; }
    void orderOut(Id id) override {
        calls.push_back("out " + std::to_string(id.value));
        if (Window* window = find(id)) window->visible = false;
        if (key_ == id) key_.reset();
    }
    void orderFront(Id id) override {
        calls.push_back("front " + std::to_string(id.value));
        auto found = std::find_if(stack_.begin(), stack_.end(),
                                  [id](const Window& window) { return window.id == id; });
        if (found == stack_.end()) return;
        Window window = *found;
        window.visible = true;
        stack_.erase(found);
        stack_.insert(stack_.begin(), window);
    }
    void makeKey(Id id) override {
        calls.push_back("key " + std::to_string(id.value));
        key_ = id;
    }

    std::vector<std::string> calls;

private:
    struct Window {
        Id id;
        bool visible = true;
    };
    Window* find(Id id) {
        for (Window& window : stack_) {
            if (window.id == id) return &window;
        }
        return nullptr;
    }

    std::vector<Window> stack_;
    std::optional<Id> key_;
    uint64_t nextId_ = 1;
};

}  // namespace qv::test
