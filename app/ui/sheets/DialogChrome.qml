// The one frame of the modal sheets, bound to the sheet's presenter: a header row (icon, title,
// close icon), a divider, and the content block, on `bg` at the sheet's fixed width; the height
// follows the content.
//   - Header: items centred vertically, 8 apart, inset 18 left and right, 16 above, 12 below. The
//     application icon in a square of the presenter's side, or its symbol at 26 in its tint; the
//     title (plain text, semibold, at its size, no line limit); the close icon at the right edge.
//   - Content block: the sheet's elements (its DialogFooter last), `contentSpacing` apart, inset
//     18 on every side; each element takes the block's width.
//   - List variant (`hasList`): the elements given to `list` stand between the divider and a
//     second divider, above the content block.
// The close icon and Escape run the presenter's cancel().
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle.Ui

Rectangle {
    id: chrome
    required property SheetPresenter presenter
    default property alias content: block.data
    property alias list: listArea.data
    property bool hasList: false

    width: presenter.sheetWidth
    implicitWidth: presenter.sheetWidth
    implicitHeight: frame.implicitHeight
    color: ProTheme.bg

    // Off once the sheet is put away (a view on its way out must not share the key with the
    // next sheet's view).
    Shortcut {
        sequence: "Escape"
        enabled: chrome.visible
        onActivated: chrome.presenter.cancel()
    }

    Column {
        id: frame
        width: parent.width

        Item {
            width: parent.width
            implicitHeight: header.implicitHeight + 16 + 12
            height: implicitHeight

            RowLayout {
                id: header
                x: 18
                y: 16
                width: parent.width - 36
                spacing: 8

                AppIcon {
                    objectName: "headerAppIcon"
                    visible: chrome.presenter.symbolName === ""
                    Layout.preferredWidth: chrome.presenter.appIconSide
                    Layout.preferredHeight: chrome.presenter.appIconSide
                }
                SymbolIcon {
                    objectName: "headerSymbol"
                    visible: chrome.presenter.symbolName !== ""
                    name: chrome.presenter.symbolName
                    tint: chrome.presenter.symbolTint
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                }
                ProText {
                    objectName: "sheetTitle"
                    text: chrome.presenter.title
                    pointSize: chrome.presenter.titleSize
                    weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "closeIcon"
                    padding: 0
                    background: Item {}
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        tint: ProTheme.textSecondary
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    Accessible.name: "Close"
                    onClicked: chrome.presenter.cancel()
                }
            }
        }

        DialogDivider {}

        Column {
            id: listArea
            visible: chrome.hasList
            width: parent.width
        }

        DialogDivider {
            visible: chrome.hasList
        }

        Item {
            width: parent.width
            implicitHeight: block.implicitHeight + 36
            height: implicitHeight

            Column {
                id: block
                objectName: "contentBlock"
                x: 18
                y: 18
                width: parent.width - 36
                spacing: chrome.presenter.contentSpacing
            }
        }
    }
}
