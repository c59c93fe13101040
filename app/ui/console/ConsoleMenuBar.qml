// The console window's menu bar, above the console's content: the application, Window and Help
// menus of AppMenuController, and its two shortcuts for every window of the application. From the
// keyboard: F10 opens the first menu, Alt with a title's underlined letter opens that menu, the
// arrow keys, Return and Escape work in the open menu (MenuBarKeyboard).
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
    MenuBarKeyboard {
        menuBar: bar
    }

    // An item that cannot be chosen is drawn faded, as the console's disabled controls are (the
    // palette above gives every state the same colours). The current item (the pointer's, or the
    // arrow keys') is filled with the accent: the style fills it with `light`, which the bar's
    // palette makes the menu's own panel colour.
    component BarItem: MenuItem {
        opacity: enabled ? 1 : 0.45
        palette.light: ProTheme.accent
        palette.midlight: ProTheme.accent
    }
    // A separator is a thin line that shows on the menu's panel, not a blank row.
    component Separator: MenuSeparator {
        topPadding: 4
        bottomPadding: 4
        contentItem: Rectangle {
            implicitWidth: 188
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.16)
        }
    }

    // A menu of the bar: its title with the mnemonic, and the title as read aloud
    // (QuickAccessibility).
    component BarMenu: Menu {
        property string spokenName
    }

    // The bar's items named by their menus' titles for assistive technology.
    delegate: MenuBarItem {
        Accessible.name: menu ? menu.spokenName : ""
    }

    BarMenu {
        objectName: "applicationMenu"
        title: bar.menu.applicationMenuLabel
        spokenName: bar.menu.applicationMenuTitle
        BarItem { objectName: "settingsItem"; text: bar.menu.settingsTitle; onTriggered: bar.menu.openSettings() }
        Separator {}
        BarItem { objectName: "quitItem"; text: bar.menu.quitTitle; onTriggered: bar.menu.quit() }
    }
    BarMenu {
        objectName: "windowMenu"
        title: bar.menu.windowMenuLabel
        spokenName: bar.menu.windowMenuTitle
        BarItem {
            objectName: "recenterItem"
            text: bar.menu.recenterTitle
            enabled: bar.menu.recenterEnabled
            onTriggered: bar.menu.recenterVideoOutput()
        }
    }
    BarMenu {
        objectName: "helpMenu"
        title: bar.menu.helpMenuLabel
        spokenName: bar.menu.helpMenuTitle
        BarItem { objectName: "helpItem"; text: bar.menu.helpTitle; onTriggered: bar.menu.showHelp() }
        BarItem { objectName: "gettingStartedItem"; text: bar.menu.gettingStartedTitle; onTriggered: bar.menu.showGettingStarted() }
        BarItem { objectName: "tutorialItem"; text: bar.menu.tutorialTitle; onTriggered: bar.menu.openVideoTutorial() }
        Separator {}
        BarItem { objectName: "debugItem"; text: bar.menu.debugTitle; onTriggered: bar.menu.showDebug() }
    }
}
