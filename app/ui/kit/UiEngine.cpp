#include "app/ui/kit/UiEngine.h"

#include "app/ui/kit/ControlKeys.h"
#include "app/ui/kit/IconImageProvider.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/QuickAccessibility.h"
#include "app/ui/kit/ReturnPressesButtons.h"
#include "app/ui/kit/SoftwareRenderGate.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace qv::ui {

namespace {
constexpr auto kUiEngineProperty = "qvUiEngine";
}

UiEngine::UiEngine(const Singletons& singletons, QObject* parent)
    : QObject(parent), singletons_(singletons), engine_(std::make_unique<QQmlEngine>()) {
    engine_->setProperty(kUiEngineProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Shadows and glows (Qt5Compat.GraphicalEffects) render only with the OpenGL scene graph.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Each window draws on a thread of its own; a software renderer must see one at a time.
    SoftwareRenderGate::install();
    // The module's qmldir lies at qrc:/Quorvelle/Ui/ (Qt 6.4 does not search the root itself).
    engine_->addImportPath(QStringLiteral("qrc:/"));
    engine_->setOutputWarningsToStandardError(false);
    // The kit's icons for inline pictures of styled texts (the engine owns the provider).
    engine_->addImageProvider(IconImageProvider::providerId(), new IconImageProvider);
    ReturnPressesButtons::installOnce();
    ControlKeys::installOnce();
    QuickAccessibility::installOnce();
    connect(engine_.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            const QString line = error.toString();
            warnings_.append(line);
            qWarning().noquote() << "QML:" << line;
            emit warningReported(line);
        }
    });
    // Without the font packages Qt falls back silently to another family.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QString& family : missingFonts()) {
            const QString line = QStringLiteral("font \"%1\" is not installed").arg(family);
            warnings_.append(line);
            qWarning().noquote() << "UI:" << line;
        }
    }
}

UiEngine::~UiEngine() = default;

QUrl UiEngine::viewUrl(const QString& name) {
    return QUrl(QStringLiteral("qrc:/Quorvelle/Ui/%1.qml").arg(name));
}

UiEngine::Singletons UiEngine::singletonsOf(const QQmlEngine* engine) {
    const auto* owner = qobject_cast<const UiEngine*>(
        engine->property(kUiEngineProperty).value<QObject*>());
    return owner ? owner->singletons_ : Singletons{};
}

QStringList UiEngine::missingFonts() {
    QStringList missing;
    for (const QString& family : {ProTheme::uiFamily(), ProTheme::monoFamily()}) {
        const QFontInfo info(QFont(family, 12));
        if (info.family() != family)
            missing.append(family);
    }
    return missing;
}

}  // namespace qv::ui
