// The brand at the left of the console's header: the logo when the application ships one, else
// the wordmark, then the subtitle, 8 apart.
import QtQuick
import Quorvelle.Ui

Column {
    id: brand
    required property ProConsoleController controller

    spacing: 8

    // The logo's layout box; the picture, fitted into 281.25 × 112.5, overflows it on the left,
    // top and bottom.
    Item {
        objectName: "brandLogo"
        visible: brand.controller.hasLogo
        width: visible ? 231.09375 : 0
        height: visible ? 65.6325 : 0
        Accessible.role: Accessible.Graphic
        Accessible.name: brand.controller.brandName

        PictureItem {
            objectName: "brandLogoPicture"
            x: -50.15625
            y: -23.43375
            width: 281.25
            height: 112.5
            image: brand.controller.brandLogo
        }
    }

    // The product word with its fifth letter in red, and "Pro" smaller, lowered 6.5 below the
    // shared baseline. A screen reader reads it as one text, not its four pieces.
    Item {
        objectName: "wordmark"
        visible: !brand.controller.hasLogo
        width: visible ? suffix.x + suffix.width : 0
        height: visible ? lead.height : 0
        Accessible.role: Accessible.StaticText
        Accessible.name: brand.controller.brandName

        ProText {
            id: lead
            objectName: "wordmarkLead"
            Accessible.ignored: true
            text: brand.controller.wordmarkLead
            pointSize: 25.5
            weight: Font.DemiBold
            color: ProTheme.accentText
        }
        ProText {
            id: accent
            objectName: "wordmarkAccent"
            Accessible.ignored: true
            anchors.left: lead.right
            anchors.baseline: lead.baseline
            text: brand.controller.wordmarkAccent
            pointSize: 25.5
            weight: Font.DemiBold
            color: ProTheme.playheadRed
        }
        ProText {
            id: tail
            objectName: "wordmarkTail"
            Accessible.ignored: true
            anchors.left: accent.right
            anchors.baseline: lead.baseline
            text: brand.controller.wordmarkTail
            pointSize: 25.5
            weight: Font.DemiBold
            color: ProTheme.accentText
        }
        ProText {
            id: suffix
            objectName: "wordmarkSuffix"
            Accessible.ignored: true
            anchors.left: tail.right
            anchors.baseline: lead.baseline
            anchors.baselineOffset: 6.5
            text: brand.controller.wordmarkSuffix
            pointSize: 17.5
            weight: Font.DemiBold
        }
    }

    ProText {
        objectName: "subtitle"
        text: brand.controller.subtitle
        pointSize: 13.5
        weight: Font.Medium
        color: ProTheme.textSecondary
    }
}
