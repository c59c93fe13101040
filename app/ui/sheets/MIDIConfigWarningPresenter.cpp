/*
 * Composes the warning as a list of runs, then flattens that list in the constructor into two
 * strings: markup with an inline picture for display, and plain words for screen readers.
 * messageRuns() first asks SystemWording whether manual connection wording exists, and that
 * decides between a single text run and the three-run message with the symbol. The exits then
 * follow the base class's path, with the callback tied to the primary button.
 */
#include "app/ui/sheets/MIDIConfigWarningPresenter.h"

#include <QFontMetricsF>

#include <cmath>

#include "app/model/SystemWording.h"
#include "app/ui/kit/IconImageProvider.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

namespace {

// Used here only to measure the symbol; the view's text has to be drawn at the same size for the
// two to match.
constexpr qreal kMessagePointSize = 13;

SheetChrome midiWarningSheetFrame() {
    SheetChrome c;
    c.width = 485;
    c.symbolName = QStringLiteral("exclamationmark.triangle.fill");
    c.symbolTint = ProTheme::orange();
    c.title = QStringLiteral("MIDI Machine Control isn't configured");
    c.titleSize = 14.5;
    c.contentSpacing = 16;
    c.primaryLabel = QStringLiteral("OK");
    return c;
}

}  // namespace

// The text runs carry their own spaces and line breaks, since the constructor joins the runs with
// nothing between them.
std::vector<MIDIConfigWarningPresenter::Run> MIDIConfigWarningPresenter::messageRuns() {
    const QString moved =
        QStringLiteral("The video didn't follow your last move in the timeline. ");
    // Where no automatic set-up can run, the warning says what to connect.
    if (const std::optional<std::string> manual = SystemWording::current().connectMachineControl())
        return {{moved + QString::fromStdString(*manual), {}, ProTheme::textSecondary()}};
    const QString paragraphs[] = {
        QStringLiteral(" in the Getting Started window that's about to open, or set it up "
                       "yourself:"),
        QStringLiteral("Setup \u2192 Peripherals, set \u201CMachine Control\u201D output to "
                       "\u201CQuorvelle Pro\u201D."),
        QStringLiteral("Setup \u2192 Preferences \u2192 Synchronization tab, enable \u201CMachine "
                       "Follows Edit Insertion/Scrub\u201D and \u201CMachine Chases Memory "
                       "Location\u201D, and, if your Pro Tools shows it, choose \u201CNon-Linear "
                       "Devices (cue)\u201D (Pro Tools Studio does not have this menu, and "
                       "Machine Control works without it)."),
        QStringLiteral("Tip: launch Quorvelle Pro before Pro Tools. Its MIDI port only exists "
                       "while it's running, so if Pro Tools starts first, this setup can "
                       "silently reset every time."),
    };
    // The first paragraph continues the sentence after the symbol, so it gets no break before it;
    // each later one is preceded by a blank line. The result starts " in the Getting Started
    // window", and "\n\n" comes before the first "Setup".
    QString tail;
    for (const QString& paragraph : paragraphs)
        tail += (tail.isEmpty() ? QString() : QStringLiteral("\n\n")) + paragraph;
    return {
        {moved + QStringLiteral("Pro Tools' MIDI Machine Control needs to be set up for that. "
                                "Click \u201CConfigure automatically\u201D "),
         {},
         ProTheme::textSecondary()},
        {{}, QStringLiteral("wand.and.stars"), ProTheme::accentText()},
        {tail, {}, ProTheme::textSecondary()},
    };
}

int MIDIConfigWarningPresenter::inlineSymbolSide() {
    const QFontMetricsF metrics(ProTheme().font(kMessagePointSize));
    // Rounded up to whole pixels, so the picture is never shorter than the ascent: 12.3 would give
    // 13.
    return static_cast<int>(std::ceil(metrics.ascent()));
}

MIDIConfigWarningPresenter::MIDIConfigWarningPresenter(std::function<void()> onOK,
                                                       QObject* parent)
    : SheetPresenter(QStringLiteral("MIDIConfigWarningView"), midiWarningSheetFrame(), parent),
      onOK_(std::move(onOK)) {
    const int side = inlineSymbolSide();
    for (const Run& run : messageRuns()) {
        if (!run.symbolName.isEmpty()) {
            // The single arg(side) fills both places marked %2, which keeps the picture square.
            messageText_ += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\" "
                                           "align=\"middle\">")
                                .arg(IconImageProvider::url(run.symbolName, side, run.color))
                                .arg(side);
        } else {
            // Escaping must come before the line breaks are replaced, or the inserted <br> tags
            // would themselves be escaped and appear as text. A paragraph gap "\n\n" becomes
            // "<br><br>". The run's colour is not written here; only the symbol's colour reaches
            // the markup.
            messageText_ +=
                run.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            messageWords_ += run.text;
        }
    }
}

bool MIDIConfigWarningPresenter::onExit(Exit exit) {
    // The close icon and Escape arrive as Exit::cancel and so leave onOK_ uncalled.
    if (exit == Exit::primary)
        dismissThen(onOK_);
    else
        dismissThen();
    return true;
}

}  // namespace qv::ui
