/*
 * Collects facts about the machine through replaceable callables and writes them as one log line.
 * logSessionHeader asks the sources, passes the answers that may be missing through the
 * replacement-text functions, and hands the filled facts to sessionHeaderLine, which only joins
 * them.
 */
#include "app/shell/SessionHeader.h"

#include <QString>
#include <QSysInfo>

#include <cstdlib>

#include "app/decklink/DeckLinkOutput.h"
#include "engine/ScrubDiagLog.h"
#include "engine/SharedGl.h"
#include "engine/base/DiagnosticLogs.h"

#ifndef QV_APP_VERSION
#define QV_APP_VERSION ""
#endif

namespace qv {

std::string sessionHeaderLine(const SessionHeaderFacts& f) {
    return "──── SESSION Quorvelle Pro " + f.appVersion + " | " + f.date + " | Linux " + f.system +
           " | GPU " + f.gpu + " " + "| DeckLink : " + f.card + " | Pro Tools " + f.proTools +
           " ────";
}

std::string appVersionText(const std::string& version) { return version.empty() ? "?" : version; }

std::string gpuText(const std::string& renderer) {
    return renderer.empty() ? "OpenGL ES indisponible" : renderer;
}

// Names the first device but counts them all: a count of 2 with first name "X" gives "X (2
// périph.)". The name is asked for only when the count is positive.
std::string cardText(int32_t count, const std::function<char*(int32_t)>& name) {
    if (count < 0) return "framework Desktop Video absent";
    if (count == 0) return "présent, aucune carte de sortie";
    // Carries the closing parenthesis only; both texts below supply the opening one.
    const std::string devices = std::to_string(count) + " périph.)";
    char* first = name(0);
    if (!first) return "modèle illisible (" + devices;
    std::string text = std::string(first) + " (" + devices;
    std::free(first);
    return text;
}

std::string proToolsText(const std::optional<std::string>& version) {
    return version && !version->empty() ? *version : "non détecté";
}

SessionHeaderSources SessionHeaderSources::machine() {
    SessionHeaderSources s;
    s.appVersion = [] { return std::string(QV_APP_VERSION); };
    s.date = [] { return localDateText(); };
    s.system = [] { return QSysInfo::prettyProductName().toStdString(); };
    // Without GL the renderer is not asked for its name; the empty string becomes gpuText's
    // replacement.
    s.gpuRenderer = [] { return SharedGl::available() ? SharedGl::rendererName() : std::string(); };
    s.cardCount = [] { return dl_device_count(); };
    s.cardName = [](int32_t index) { return dl_device_name(index); };
    s.proToolsVersion = [] { return std::optional<std::string>(); };
    return s;
}

void logSessionHeader(const SessionHeaderSources& sources) {
    if (!ScrubDiagLog::isEnabled()) return;
    SessionHeaderFacts facts;
    facts.appVersion = appVersionText(sources.appVersion());
    // The system and the date have no replacement text: an empty answer leaves a gap in the line.
    facts.system = sources.system();
    facts.gpu = gpuText(sources.gpuRenderer());
    facts.proTools = proToolsText(sources.proToolsVersion());
    facts.card = cardText(sources.cardCount(), sources.cardName);
    facts.date = sources.date();
    ScrubDiagLog::log(sessionHeaderLine(facts));
}

}  // namespace qv
