#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/preview/PreviewGlView.h"
#include "engine/VideoInfo.h"
#include "engine/preview/PreviewRenderLoop.h"

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

// Behind the pop-out video window's content (PopoutVideoView): the session's picture
// letterboxed on black, two round buttons (always on top, full screen) and a context menu (pop
// in, full screen, always on top). Every icon, help text and menu text follows the model's
// window flags at once, whatever set them (a button, the menu, a stored window state), and the
// picture's aspect follows the session format.
//
// The picture comes from a preview view labelled "popout": the reel router's frames for the
// pop-out output while the model has a router, else the model's gap frames. The window's owner
// gives the two toggles (full screen, always on top); until it does they do nothing. "Pop In"
// only clears the model's popped-out flag: hiding the window is the owner's work.
//
// Thread: main, except the frame provider (the preview's render queue), which reads only the
// model's router accessor and gap-frame function, both safe there. The model must outlive the
// controller and every preview view given this controller's frame source (the view stops its
// render queue when it goes).
class PopoutVideoController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the pop-out window's owner with the model")
    Q_PROPERTY(QString pinIcon READ pinIcon NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinHelp READ pinHelp NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinMenuText READ pinMenuText NOTIFY pinnedChanged)
    Q_PROPERTY(QString fullscreenIcon READ fullscreenIcon NOTIFY fullscreenChanged)
    Q_PROPERTY(QString fullscreenHelp READ fullscreenHelp NOTIFY fullscreenChanged)
    Q_PROPERTY(QString fullscreenMenuText READ fullscreenMenuText NOTIFY fullscreenChanged)
    Q_PROPERTY(QString popInMenuText READ popInMenuText CONSTANT)
    // Width over height of the picture the preview is fitted to.
    Q_PROPERTY(qreal aspect READ aspect NOTIFY sessionFormatChanged)
    Q_PROPERTY(QString colorSpaceName READ colorSpaceName NOTIFY sessionFormatChanged)

public:
    static constexpr double kDefaultAspect = 16.0 / 9.0;

    struct Actions {
        std::function<void()> toggleFullscreen;
        std::function<void()> togglePinned;
    };

    explicit PopoutVideoController(WaveformViewModel& model, QObject* parent = nullptr);

    // The window owner's toggles; empty ones do nothing.
    void setActions(Actions actions) { actions_ = std::move(actions); }

    QString pinIcon() const;
    QString pinHelp() const;
    QString pinMenuText() const;
    QString fullscreenIcon() const;
    QString fullscreenHelp() const;
    QString fullscreenMenuText() const;
    QString popInMenuText() const { return QStringLiteral("Pop In"); }
    qreal aspect() const;
    QString colorSpaceName() const;

    // The picture's aspect for a session format: width / height when the height is above 0,
    // else 16:9.
    static double aspectFor(const std::optional<VideoInfo>& format);
    // The log line of a drawable size report.
    static std::string drawableLogLine(int64_t width, int64_t height);

    // The pop-out preview's frame source: provider, size and gone callbacks.
    PreviewFrameSource frameSource();
    // Hands the frame source to the view (which keeps the first one it gets).
    Q_INVOKABLE void attachPreview(qv::ui::PreviewGlView* view);

    Q_INVOKABLE void togglePinned();
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void popIn();

signals:
    void pinnedChanged();
    void fullscreenChanged();
    void sessionFormatChanged();

private:
    WaveformViewModel& model_;
    Actions actions_;
};

}  // namespace qv::ui
