/*
 * Serves tinted icons to QML by URL. url() packs size, tint and name into an address; the engine
 * hands the part after the provider's name to requestTexture(), which has requestImage() parse it
 * and IconArt draw it, then wraps the result so that it reports its logical size. url() and
 * requestImage() must agree on the order of the three parts.
 */
#include "app/ui/kit/IconImageProvider.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QStringList>

#include "app/ui/kit/IconArt.h"

namespace qv::ui {

namespace {

qreal highestDevicePixelRatio() {
    qreal ratio = 1.0;
    // Without a QGuiApplication there are no screens to ask, and the ratio stays 1.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
    }
    return ratio;
}

// An image of device pixels that stands for its logical size.
class LogicalSizeTexture final : public QQuickTextureFactory {
public:
    explicit LogicalSizeTexture(QImage image) : image_(std::move(image)) {}

    QSGTexture* createTexture(QQuickWindow* window) const override {
        return window->createTextureFromImage(image_);
    }
    // At ratio 2 a side of 13 is an image of 26 x 26 that reports 13 x 13.
    QSize textureSize() const override { return image_.deviceIndependentSize().toSize(); }
    int textureByteCount() const override { return static_cast<int>(image_.sizeInBytes()); }
    QImage image() const override { return image_; }

private:
    const QImage image_;
};

}  // namespace

QString IconImageProvider::url(const QString& name, int size, const QColor& tint) {
    // The # is cut off because it would start a URL's fragment; requestImage() puts it back.
    const QString colour = !tint.isValid() ? QStringLiteral("none")
                           : tint.alpha() == 255
                               ? tint.name(QColor::HexRgb).mid(1)
                               : tint.name(QColor::HexArgb).mid(1);
    return QStringLiteral("image://%1/%2/%3/%4").arg(providerId()).arg(size).arg(colour, name);
}

IconImageProvider::IconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture),
      devicePixelRatio_(highestDevicePixelRatio()) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    bool sizeOk = false;
    const int side = parts[0].toInt(&sizeOk);
    // The upper bound caps memory: 1024 at ratio 2 is already 2048 x 2048 pixels, 16 MiB.
    if (!sizeOk || side < 1 || side > 1024)
        return {};
    QColor tint;
    if (parts[1] != QLatin1String("none")) {
        const QString hex = parts[1];
        // QColor would also accept 3, 9 or 12 digits.
        if (hex.size() != 6 && hex.size() != 8)
            return {};
        tint = QColor(QLatin1Char('#') + hex);
        if (!tint.isValid())
            return {};
    }
    const QImage image =
        IconArt::render(parts[2], QSize(side, side), tint, devicePixelRatio_);
    if (size)
        *size = image.size();
    return image;
}

QQuickTextureFactory* IconImageProvider::requestTexture(const QString& id, QSize* size,
                                                        const QSize& requestedSize) {
    // Passes no size pointer, since requestImage() would report device pixels there.
    QImage image = requestImage(id, nullptr, requestedSize);
    if (image.isNull())
        return nullptr;
    auto* texture = new LogicalSizeTexture(std::move(image));
    if (size)
        *size = texture->textureSize();
    return texture;
}

}  // namespace qv::ui
