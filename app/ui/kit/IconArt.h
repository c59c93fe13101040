#pragma once

// The kit's icons: our own SVG drawings, one per symbol the views name
// ("exclamationmark.triangle.fill", "gearshape"...), drawn in one colour and tinted when they are
// drawn, and the application's icon in its own colours. They live in the module's resources at
// qrc:/Quorvelle/Ui/icons/<name>.svg and are rendered with QSvgRenderer, so a missing SVG module
// fails the build instead of drawing nothing.
// Thread: main (any thread for render(), which touches no shared state).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qv::ui {

class IconArt {
public:
    // The symbol names the views use, in alphabetical order.
    static QStringList symbolNames();
    // The application icon's name among the icons.
    static QString appIconName() { return QStringLiteral("quorvelle-pro"); }

    // The resource path of an icon, empty for an unknown name.
    static QString path(const QString& name);

    // The icon `name` scaled to fit `size` (aspect kept, centred) at `devicePixelRatio`; every
    // drawn pixel takes `tint` (its alpha kept) unless `tint` is invalid, which keeps the
    // drawing's own colours. A null image for an unknown name.
    static QImage render(const QString& name, QSize size, const QColor& tint,
                         qreal devicePixelRatio = 1.0);

    // The application icon for windows (several sizes).
    static QIcon appIcon();
};

}  // namespace qv::ui
