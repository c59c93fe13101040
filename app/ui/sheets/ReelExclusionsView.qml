// The files an import left out: the list variant of the frame. The rows stand with no gap,
// a divider between two rows; the list grows with its rows up to its maximum height and then
// scrolls, while the header and the button stay in view.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

DialogChrome {
    id: sheet
    hasList: true

    list: Flickable {
        id: scroller
        objectName: "exclusionList"
        width: parent.width
        height: Math.min(rows.implicitHeight, sheet.presenter.listMaxHeight)
        contentWidth: width
        contentHeight: rows.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        Column {
            id: rows
            width: scroller.width

            Repeater {
                model: sheet.presenter.rows

                Column {
                    required property string name
                    required property string detail
                    required property bool separatorAbove
                    objectName: "exclusionRow"
                    width: rows.width

                    DialogDivider {
                        objectName: "rowSeparator"
                        visible: separatorAbove
                    }
                    Item {
                        width: parent.width
                        implicitHeight: pair.implicitHeight + 18
                        height: implicitHeight

                        Column {
                            id: pair
                            x: 18
                            y: 9
                            width: parent.width - 36
                            spacing: 2

                            ProText {
                                width: parent.width
                                text: name
                                pointSize: 12.5
                                weight: Font.Medium
                                wrapMode: Text.Wrap
                            }
                            ProText {
                                width: parent.width
                                text: detail
                                pointSize: 12
                                color: ProTheme.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }

    ProText {
        objectName: "footerNote"
        visible: sheet.presenter.hasFooter
        width: parent.width
        text: sheet.presenter.footer
        pointSize: 12.5
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }
    DialogFooter {
        presenter: sheet.presenter
    }
}
