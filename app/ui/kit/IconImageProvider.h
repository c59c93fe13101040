#pragma once

// The kit's icons (IconArt) as images for QML, in a given tint and size: texts with inline
// pictures (StyledText's <img>) and Image items load them by URL.
//
//     image://icon/<size>/<tint>/<name>     e.g. image://icon/13/7099ff/wand.and.stars
//
// <size> is the square's side in logical pixels; <tint> is rrggbb or aarrggbb in hexadecimal,
// or "none" for the icon's own colours. url() builds it. The image is drawn at the highest device
// pixel ratio among the screens when the provider was made, and says so, so it stays sharp.
//
// QML gets it as a texture whose size is the side in logical pixels, holding the image of
// device pixels: a styled text places its inline pictures by their pixmap's size, which for a
// plain image is its count of pixels whatever its device pixel ratio, so at scale 2 an image
// would be drawn twice its side over the text.
// Thread: made on the main thread; requestImage() on any (QML's image loading threads), reading
// nothing but its own constant.

#include <QColor>
#include <QQuickImageProvider>
#include <QString>

namespace qv::ui {

class IconImageProvider : public QQuickImageProvider {
public:
    // The name under which UiEngine registers it.
    static QString providerId() { return QStringLiteral("icon"); }
    static QString url(const QString& name, int size, const QColor& tint);

    IconImageProvider();

    // A null image for an unknown icon, a size below 1 or a malformed id.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    // The same image as a texture of the icon's logical size (*size too); null where
    // requestImage() answers a null image.
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size,
                                         const QSize& requestedSize) override;

private:
    const qreal devicePixelRatio_;
};

}  // namespace qv::ui
