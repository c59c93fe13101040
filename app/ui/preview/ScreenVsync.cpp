/*
 * Numbers the application's screens from 1 and uses those numbers to find the refresh rate that
 * paces a timer-driven vsync source.
 */
#include "app/ui/preview/ScreenVsync.h"

#include <QGuiApplication>
#include <QScreen>

#include "engine/base/Scheduler.h"
#include "engine/preview/TimerVsyncSource.h"

namespace qv::ui {

uint32_t displayNumberOf(const QScreen* screen) {
    if (!screen) return 0;
    const qsizetype index = QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen));
    // indexOf gives -1 for a screen no longer listed, which becomes 0; the first screen gives 1.
    return index < 0 ? 0 : uint32_t(index + 1);
}

std::unique_ptr<VsyncSource> makeScreenVsyncSource() {
    // Asked on the main thread, when the source starts or is aimed at another display.
    auto refreshRateOf = [](uint32_t display) -> double {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // With two screens, display 2 reads screens[1]; 0 or 3 falls back to the primary screen's
        // rate.
        if (display >= 1 && display <= uint32_t(screens.size())) {
            return screens[display - 1]->refreshRate();
        }
        const QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? primary->refreshRate() : 0;
    };
    return std::make_unique<TimerVsyncSource>(Scheduler::system(), refreshRateOf,
                                              displayNumberOf(QGuiApplication::primaryScreen()));
}

}  // namespace qv::ui
