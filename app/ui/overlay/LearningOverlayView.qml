// The learning overlay's content, 780 × 420: while no learn summary is held, the in-progress body
// (scanning waveform, title, subtitle, progress bar, the "Did you know?" card and the Esc hint),
// its rows centred vertically above the Esc hint; with a summary, the summary body instead
// (OverlaySummaryBody).
// Everything shown comes from the presenter. The body tells the presenter when it comes on
// screen and leaves it, which starts and ends the fact rotation.
import QtQuick
import Quorvelle.Ui

Rectangle {
    id: view
    required property LearningOverlayPresenter presenter
    // What the summary body shows and does; without it the summary body stays empty.
    property OverlaySummaryPresenter summary: null

    width: 780
    height: 420
    color: OverlayTheme.bg

    Item {
        id: learningBody
        objectName: "learningBody"
        anchors.fill: parent
        visible: !view.presenter.summaryShown

        readonly property bool onScreen: visible && Window.window !== null
                                         && Window.window.visible
        onOnScreenChanged: view.presenter.setLearningBodyShown(onScreen)
        Component.onCompleted: if (onScreen) view.presenter.setLearningBodyShown(true)
        Component.onDestruction: view.presenter.setLearningBodyShown(false)

        Column {
            id: block
            anchors.horizontalCenter: parent.horizontalCenter
            // The free height above the Esc hint, shared equally above and below the rows.
            y: Math.max(0, (escHint.y - height) / 2)

            ScanningWaveform {
                objectName: "scanningWaveform"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 132
                height: 46
            }
            Item { width: 1; height: 18 }
            ProText {
                objectName: "title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.presenter.title
                pointSize: 21
                weight: Font.Medium
                color: OverlayTheme.textPrimary
            }
            // The subtitle with 6 of padding above, centred in a box 16 high that keeps its
            // place when the subtitle is empty (a column skips items without width).
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: view.width
                height: 16
                ProText {
                    id: subtitle
                    objectName: "subtitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, parent.width)
                    elide: Text.ElideRight
                    y: (parent.height - (6 + implicitHeight)) / 2 + 6
                    text: view.presenter.subtitle
                    pointSize: 13
                    color: OverlayTheme.textSecondary
                }
            }
            Item { width: 1; height: 22 }
            OverlayProgressBar {
                objectName: "progressBar"
                anchors.horizontalCenter: parent.horizontalCenter
                presenter: view.presenter
            }
            Item { width: 1; height: 26 }
            // The fact card: 620 × 116, its content from the top edge; a long fact may run
            // below it (nothing clips).
            Item {
                objectName: "factArea"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 620
                height: 116

                Column {
                    objectName: "factCard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: view.presenter.hasFact

                    ProText {
                        objectName: "factHeading"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Did you know?"
                        pointSize: 12
                        weight: Font.DemiBold
                        color: OverlayTheme.textSecondary
                    }
                    Item { width: 1; height: 9 }
                    Column {
                        objectName: "factFading"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 7
                        opacity: view.presenter.factOpacity
                        Behavior on opacity {
                            NumberAnimation {
                                duration: view.presenter.factFadeMs
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: view.presenter.factFadeCurve
                            }
                        }

                        ProText {
                            id: factText
                            objectName: "factText"
                            width: 620
                            text: view.presenter.factText
                            pointSize: 14.5
                            italic: true
                            color: Qt.rgba(OverlayTheme.textPrimary.r, OverlayTheme.textPrimary.g,
                                           OverlayTheme.textPrimary.b, 0.92)
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: factMetrics.lineSpacing + 3.5
                            FontMetrics {
                                id: factMetrics
                                font: factText.font
                            }
                        }
                        ProText {
                            objectName: "factCaption"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: view.presenter.factCaption
                            pointSize: 11.5
                            color: OverlayTheme.textSecondary
                        }
                    }
                }
            }
        }

        ProText {
            id: escHint
            objectName: "escHint"
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height - 20 - height
            text: view.presenter.stopHint
            pointSize: 12
            color: OverlayTheme.textSecondary
        }
    }

    // The summary body of a finished learn takes the whole frame while a summary is held (and
    // its presenter was given).
    Item {
        objectName: "summaryBody"
        anchors.fill: parent
        visible: view.presenter.summaryShown

        Loader {
            anchors.centerIn: parent
            active: view.presenter.summaryShown && view.summary !== null
            sourceComponent: OverlaySummaryBody {
                presenter: view.presenter
                summary: view.summary
            }
        }
    }
}
