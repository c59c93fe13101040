// The debug sheet as the console's sheet host shows it: DebugView over the presenter's controller.
import QtQuick
import Quorvelle.Ui

DebugView {
    required property DebugSheetPresenter presenter
    controller: presenter.controller
}
