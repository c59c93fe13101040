#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/ui/kit/ConsoleVisibility.h"
#include "app/ui/kit/UrlOpener.h"

namespace qv::test {

// The sum of the channel differences of two colours (0 for the same colour).
inline int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The WCAG contrast ratio of two colours (1 to 21).
inline double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An item's whole rectangle in its scene's coordinates.
inline QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Turns the event loop (deferred deletions included) until `done` or the time-out; answers
// whether it came.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}

class AlwaysShownConsole final : public ui::ConsoleVisibility {
public:
    bool consoleHidden() const override { return false; }
};

// A console the test hides and shows.
class SwitchableConsole final : public ui::ConsoleVisibility {
public:
    bool hidden = false;
    bool consoleHidden() const override { return hidden; }
};

// Keeps the addresses it is asked to open and answers whether the desktop took them.
class RecordingOpener final : public ui::UrlOpener {
public:
    bool answer = true;
    std::vector<QUrl> opened;

protected:
    bool openAccepted(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
};

}  // namespace qv::test
