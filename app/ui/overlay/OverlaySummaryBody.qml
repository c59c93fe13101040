// The learn summary: the icon in the summary's tint, the title, the subtitle (in a box two lines
// high, higher for a reason that needs more: a reason is never cut), the summary bar, then the
// Accessibility area (access granted, granted but waiting for a relaunch, or the offer of
// access), and "OK" 20 above the bottom, which also answers Return. Its size is the summary's
// (400 × 214, or 460 × 310 with an Accessibility area, each grown by the subtitle's extra
// lines), the same as the panel's.
import QtQuick
import Quorvelle.Ui

Rectangle {
    id: body
    required property LearningOverlayPresenter presenter
    required property OverlaySummaryPresenter summary

    width: summary.summaryWidth
    height: summary.summaryHeight
    color: OverlayTheme.bg

    Column {
        id: rows
        width: parent.width

        Item { width: 1; height: 24 }
        Item {
            objectName: "summaryIconBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 30
            height: 34
            SymbolIcon {
                objectName: "summaryIcon"
                anchors.centerIn: parent
                width: 30
                height: 30
                name: body.summary.iconName
                tint: body.presenter.summaryTint
            }
        }
        Item { width: 1; height: 11 }
        ProText {
            objectName: "summaryTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: body.presenter.title
            pointSize: 15
            weight: Font.DemiBold
            color: OverlayTheme.textPrimary
        }
        Item { width: 1; height: 4 }
        Item {
            objectName: "summarySubtitleBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: body.summary.subtitleWidth
            height: body.summary.subtitleHeight
            ProText {
                objectName: "summarySubtitle"
                width: parent.width
                text: body.presenter.subtitle
                pointSize: 12
                color: OverlayTheme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                // A word too long for a line (a long track name) breaks where the line ends.
                wrapMode: Text.Wrap
            }
        }
        Item { width: 1; height: 10 }
        OverlayProgressBar {
            objectName: "summaryProgressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            presenter: body.presenter
        }

        // Access granted and working.
        Column {
            objectName: "grantedArea"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: body.summary.area === OverlaySummaryPresenter.Granted
            Item { width: 1; height: 16 }
            GrantRow {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "checkmark.circle.fill"
                tint: OverlayTheme.green
            }
            Item { width: 1; height: 4 }
            ProText {
                objectName: "grantedNote"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Your next two-waveform learn will be faster."
                pointSize: 11
                color: OverlayTheme.textSecondary
            }
        }

        // Access granted, working after a relaunch.
        Column {
            objectName: "relaunchArea"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: body.summary.area === OverlaySummaryPresenter.Relaunch
            Item { width: 1; height: 14 }
            GrantRow {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "arrow.clockwise.circle.fill"
                tint: OverlayTheme.orange
            }
            Item { width: 1; height: 3 }
            ProText {
                objectName: "relaunchNote"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Quorvelle Pro needs to relaunch to use it."
                pointSize: 11
                color: OverlayTheme.textSecondary
            }
            Item { width: 1; height: 8 }
            OverlayFilledButton {
                objectName: "restartButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: "Restart Quorvelle Pro"
                onClicked: body.summary.restart()
            }
        }

        // The offer of access.
        Column {
            objectName: "promotionArea"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: body.summary.area === OverlaySummaryPresenter.Promotion
            Item { width: 1; height: 14 }
            Column {
                width: 420
                spacing: 7
                ProText {
                    objectName: "promotionSentence"
                    width: parent.width
                    visible: text.length > 0
                    text: body.summary.promotionSentence
                    pointSize: 11.5
                    color: OverlayTheme.textPrimary
                    opacity: 0.85
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    OverlayFilledButton {
                        objectName: "grantAccessButton"
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Grant Access"
                        onClicked: body.summary.grantAccess()
                    }
                    // "Don't show this again": a plain button, its box and text in one colour.
                    Row {
                        id: dontShow
                        objectName: "dontShowAgain"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        SymbolIcon {
                            objectName: "dontShowAgainBox"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 11
                            height: 11
                            name: body.summary.checkboxSymbol
                            tint: body.summary.checkboxColor
                        }
                        ProText {
                            objectName: "dontShowAgainText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Don't show this again"
                            pointSize: 10.5
                            color: body.summary.checkboxColor
                        }
                        TapHandler {
                            onTapped: body.summary.toggleDontShowAgain()
                        }
                    }
                }
            }
        }
    }

    OverlayFilledButton {
        id: okButton
        objectName: "okButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        title: "OK"
        titlePointSize: 12.5
        titleWidth: 60
        topPadding: 6
        bottomPadding: 6
        leftPadding: 18
        rightPadding: 18
        onClicked: body.summary.ok()
    }

    // OK is the window's default button.
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: body.summary.ok()
    }

    component GrantRow: Row {
        property string symbol
        property color tint
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: parent.symbol
            tint: parent.tint
        }
        ProText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Access granted"
            pointSize: 16
            weight: Font.DemiBold
            color: parent.tint
        }
    }
}
