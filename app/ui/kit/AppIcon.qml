// The application's icon in its own colours, scaled to fit the item.
import QtQuick
import Quorvelle.Ui

SymbolIcon {
    name: "quorvelle-pro"
}
