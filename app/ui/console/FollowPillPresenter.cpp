/*
 * Turns the follow switch and the lost-plug-in banner into the pill's symbol, text and colour. No
 * pill is stored: each read works it out from the model anew, and the model's signals only tell
 * the view to read again.
 */
#include "app/ui/console/FollowPillPresenter.h"

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

FollowPillPresenter::FollowPillPresenter(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    connect(&model, &WaveformViewModel::followProToolsChanged, this,
            &FollowPillPresenter::changed);
    connect(&model, &WaveformViewModel::pluginLostBannerVisibleChanged, this,
            &FollowPillPresenter::changed);
    // pillFor asks SystemWording for its words on each call, so reading again after this signal
    // takes up the wording of that moment.
    connect(&model, &WaveformViewModel::pluginHostChanged, this, &FollowPillPresenter::changed);
}

FollowPillPresenter::Pill FollowPillPresenter::pillFor(bool followProTools,
                                                       bool pluginLostBannerVisible) {
    // Manual goes before the banner: with following off, a lost plug-in changes nothing here.
    if (!followProTools)
        return {QStringLiteral("link.badge.plus"), QStringLiteral("Manual"), ProTheme::orange()};
    const SystemWording words = SystemWording::current();
    if (pluginLostBannerVisible) {
        return {QStringLiteral("link"), QString::fromStdString(words.waitingForDaw()),
                ProTheme::textSecondary()};
    }
    return {QStringLiteral("link"), QString::fromStdString(words.followingDaw()),
            ProTheme::green()};
}

FollowPillPresenter::Pill FollowPillPresenter::pill() const {
    return pillFor(model_.followProTools(), model_.pluginLostBannerVisible());
}

QColor FollowPillPresenter::background() const {
    QColor color = pill().color;
    // Only the alpha is replaced, so the background keeps the text's hue.
    color.setAlphaF(float(kBackgroundOpacity));
    return color;
}

}  // namespace qv::ui
