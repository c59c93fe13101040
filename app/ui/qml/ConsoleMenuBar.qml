// The console window's menu bar, above the console's content: the application, Window and Help
// menus of AppMenuController, and its two shortcuts for every window of the application.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

MenuBar {
    id: bar
    required property AppMenuController menu

    palette.button: ProTheme.chrome
    palette.buttonText: ProTheme.textPrimary
    palette.window: ProTheme.panel
    palette.windowText: ProTheme.textPrimary
    palette.base: ProTheme.panel
    palette.text: ProTheme.textPrimary
    palette.mid: ProTheme.border
    palette.dark: ProTheme.border
    palette.light: ProTheme.panel
    palette.midlight: ProTheme.border
    palette.highlight: ProTheme.accent
    palette.highlightedText: ProTheme.accentText
    font.family: ProTheme.uiFamily

    Shortcut {
        sequence: bar.menu.settingsShortcut
        context: Qt.ApplicationShortcut
        onActivated: bar.menu.openSettings()
    }
    Shortcut {
        sequence: bar.menu.quitShortcut
        context: Qt.ApplicationShortcut
        onActivated: bar.menu.quit()
    }

    // The bar's items named by their menus' titles for assistive technology.
    delegate: MenuBarItem {
        Accessible.name: text
    }

    Menu {
        objectName: "applicationMenu"
        title: bar.menu.applicationMenuTitle
        MenuItem { objectName: "settingsItem"; text: bar.menu.settingsTitle; onTriggered: bar.menu.openSettings() }
        MenuSeparator {}
        MenuItem { objectName: "quitItem"; text: bar.menu.quitTitle; onTriggered: bar.menu.quit() }
    }
    Menu {
        objectName: "windowMenu"
        title: bar.menu.windowMenuTitle
        MenuItem {
            objectName: "recenterItem"
            text: bar.menu.recenterTitle
            enabled: bar.menu.recenterEnabled
            onTriggered: bar.menu.recenterVideoOutput()
        }
    }
    Menu {
        objectName: "helpMenu"
        title: bar.menu.helpMenuTitle
        MenuItem { objectName: "helpItem"; text: bar.menu.helpTitle; onTriggered: bar.menu.showHelp() }
        MenuItem { objectName: "gettingStartedItem"; text: bar.menu.gettingStartedTitle; onTriggered: bar.menu.showGettingStarted() }
        MenuItem { objectName: "tutorialItem"; text: bar.menu.tutorialTitle; onTriggered: bar.menu.openVideoTutorial() }
        MenuSeparator {}
        MenuItem { objectName: "debugItem"; text: bar.menu.debugTitle; onTriggered: bar.menu.showDebug() }
    }
}
