// A card heading, shown exactly as passed (callers pass upper-case words such as "LEARN").
import QtQuick
import Quorvelle.Ui

ProText {
    pointSize: 12.5
    tracking: 0.8
    color: ProTheme.textSecondary
    bottomPadding: 10
}
