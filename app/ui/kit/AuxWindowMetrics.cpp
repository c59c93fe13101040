#include "app/ui/kit/AuxWindowMetrics.h"

#include "app/ui/kit/UiEngine.h"

#include <QQmlEngine>

namespace qv::ui {

AuxWindowMetrics* AuxWindowMetrics::create(QQmlEngine* engine, QJSEngine*) {
    AuxWindowMetrics* metrics = UiEngine::singletonsOf(engine).auxWindowMetrics;
    if (!metrics) {
        engine->throwError(QStringLiteral("AuxWindowMetrics: no instance given to the UiEngine"));
        return nullptr;
    }
    // The caller owns it; the engine must not delete it with the singleton.
    QJSEngine::setObjectOwnership(metrics, QJSEngine::CppOwnership);
    return metrics;
}

}  // namespace qv::ui
