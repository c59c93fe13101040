// The header's texts and colours: the plug-in and card chips, the help and settings buttons and
// the version label.

#include "app/ui/console/CardStatus.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

// The order of the tests is the rule: the lost banner wins over everything, then a run without a
// connection, and only then does the data source count. The connected texts rest on an earlier
// connection and a hidden banner, not on the link's present state.
ProConsoleController::PluginChip ProConsoleController::pluginChipFor(
    bool everConnected, bool lostBannerVisible, WaveformViewModel::DataSource source) {
    const QString notConnected = QStringLiteral("Plug-in · not connected");
    if (lostBannerVisible)
        return {ProTheme::playheadRed(), notConnected, ProTheme::playheadRed(), false, {}, {}, {}};
    // Before the first connection of the run no plug-in is there to call connected.
    if (!everConnected)
        return {ProTheme::textSecondary(), notConnected, ProTheme::textSecondary(), false, {},
                {}, {}};
    const QString connected = QStringLiteral("Plug-in connected");
    // Simulation is the one source singled out; whichever other source the model reports falls to
    // the last return and reads as ready, and so would a source added later.
    if (source == WaveformViewModel::DataSource::simulation)
        return {ProTheme::green(), connected, ProTheme::green(), true, ProTheme::orange(),
                QStringLiteral("Learn needed"), ProTheme::orange()};
    return {ProTheme::green(), connected,       ProTheme::green(), true, ProTheme::green(),
            QStringLiteral("Waveform ready"), ProTheme::green()};
}

// Worked out at each read and never stored, so the chip's getters agree as long as
// pluginChipChanged follows each change of these three inputs.
ProConsoleController::PluginChip ProConsoleController::pluginChip() const {
    return pluginChipFor(everConnected_, model_.pluginLostBannerVisible(), model_.dataSource());
}

QString ProConsoleController::cardStatusTextFor(const std::optional<std::string>& deviceName,
                                                const std::optional<std::string>& modeDescription) {
    // The mode is ignored without a device. Name "A" with mode "B" gives "A · B", and a missing
    // mode leaves "A" alone.
    if (!deviceName) return QStringLiteral("No video card (optional)");
    QString text = QString::fromStdString(*deviceName);
    if (modeDescription) text += QStringLiteral(" · ") + QString::fromStdString(*modeDescription);
    return text;
}

QString ProConsoleController::cardStatusText() const {
    return cardStatusTextFor(model_.deckLinkManager().deviceName(),
                             model_.deckLinkModeDescription());
}

QString ProConsoleController::pluginChipName() const {
    const PluginChip chip = pluginChip();
    QString name = QStringLiteral("Plug-in: %1").arg(chip.statusText);
    // The detail is read out only while the waveform symbol shows, as in "Plug-in: Plug-in
    // connected, Learn needed".
    if (chip.showsWaveform && !chip.detailText.isEmpty())
        name += QStringLiteral(", ") + chip.detailText;
    return name;
}

QString ProConsoleController::cardChipName() const {
    return QStringLiteral("Video card: %1").arg(cardStatusText());
}

// The colour depends on the card's health and the text on its mode, which is why the changes of
// both emit cardChipChanged.
QColor ProConsoleController::cardStatusColor() const {
    return deckLinkStatusColor(model_.deckLinkManager().deviceName(), model_.deckLinkHealth());
}

QString ProConsoleController::versionLabelFor(const QString& version) {
    return QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("?") : version);
}

// The symbol changes along with the colour, so the open state can be told without seeing colour.
ProConsoleController::ButtonLook ProConsoleController::helpLook(bool helpVisible) {
    if (helpVisible) return {QStringLiteral("questionmark.circle.fill"), ProTheme::accent()};
    return {QStringLiteral("questionmark.circle"), ProTheme::textSecondary()};
}

ProConsoleController::ButtonLook ProConsoleController::settingsLook(bool settingsVisible) {
    if (settingsVisible) return {QStringLiteral("gearshape.fill"), ProTheme::accent()};
    return {QStringLiteral("gearshape"), ProTheme::textSecondary()};
}

}  // namespace qv::ui
