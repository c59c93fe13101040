#include "app/ui/reels/ReelFileGate.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace qv::ui {

namespace {

enum class Family { audiovisual, refused };

// The one mapping from MIME types to what the gate makes of them. A pattern ending in "/" or "-"
// matches every type that begins with it. A candidate type counts with its ancestors, so a type
// that inherits from text/plain (source code, JSON, contacts, calendars...) is text.
struct Rule {
    const char* pattern;
    Family family;
};
constexpr Rule kRules[] = {
    {"video/", Family::audiovisual},
    {"audio/", Family::audiovisual},
    {"application/mxf", Family::audiovisual},
    {"image/", Family::refused},
    {"text/", Family::refused},
    {"application/pdf", Family::refused},
    // Archives and disk images.
    {"application/zip", Family::refused},
    {"application/gzip", Family::refused},
    {"application/x-tar", Family::refused},
    {"application/x-bzip", Family::refused},
    {"application/x-bzip2", Family::refused},
    {"application/x-xz", Family::refused},
    {"application/x-lzma", Family::refused},
    {"application/zstd", Family::refused},
    {"application/x-7z-compressed", Family::refused},
    {"application/vnd.rar", Family::refused},
    {"application/x-rar", Family::refused},
    {"application/x-cpio", Family::refused},
    {"application/x-archive", Family::refused},
    {"application/x-stuffit", Family::refused},
    {"application/vnd.ms-cab-compressed", Family::refused},
    {"application/x-apple-diskimage", Family::refused},
    // Office spreadsheets and presentations.
    {"application/vnd.ms-excel", Family::refused},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.", Family::refused},
    {"application/vnd.oasis.opendocument.spreadsheet", Family::refused},
    {"application/vnd.apple.numbers", Family::refused},
    {"application/vnd.ms-powerpoint", Family::refused},
    {"application/vnd.openxmlformats-officedocument.presentationml.", Family::refused},
    {"application/vnd.oasis.opendocument.presentation", Family::refused},
    {"application/vnd.apple.keynote", Family::refused},
    // Fonts.
    {"font/", Family::refused},
    {"application/x-font-", Family::refused},
    {"application/vnd.ms-opentype", Family::refused},
    // Executables and shared libraries.
    {"application/x-executable", Family::refused},
    {"application/x-pie-executable", Family::refused},
    {"application/x-sharedlib", Family::refused},
    {"application/x-object", Family::refused},
    {"application/x-mach-binary", Family::refused},
    {"application/x-ms-dos-executable", Family::refused},
    {"application/x-msdownload", Family::refused},
    {"application/vnd.microsoft.portable-executable", Family::refused},
    {"application/x-msi", Family::refused},
};

bool matches(const char* pattern, const QString& name) {
    const QLatin1String p(pattern);
    const QChar last = QChar::fromLatin1(pattern[p.size() - 1]);
    if (last == u'/' || last == u'-' || last == u'.') return name.startsWith(p);
    return name == p;
}

bool inFamily(const QStringList& names, Family family) {
    for (const Rule& rule : kRules) {
        if (rule.family != family) continue;
        for (const QString& name : names)
            if (matches(rule.pattern, name)) return true;
    }
    return false;
}

}  // namespace

QString ReelFileGate::pathExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1);
}

ReelFileGate::Kind ReelFileGate::classify(const QString& path) {
    if (QFileInfo(path).isDir()) return Kind::folder;
    const QString extension = pathExtension(path).toLower();
    if (extension.isEmpty()) return Kind::unknown;

    static const QMimeDatabase database;
    // Every type the extension may mean (".ts" is both an MPEG transport stream and a translation
    // file), each with the types it inherits from.
    QStringList names;
    for (const QMimeType& type :
         database.mimeTypesForFileName(QStringLiteral("x.") + extension)) {
        if (type.isDefault()) continue;  // application/octet-stream: nothing known
        names << type.name() << type.allAncestors();
    }
    if (names.isEmpty()) return Kind::unknown;
    // Audiovisual wins over every refused family the extension may also mean.
    if (inFamily(names, Family::audiovisual)) return Kind::audiovisual;
    if (inFamily(names, Family::refused)) return Kind::refused;
    return Kind::unknown;
}

}  // namespace qv::ui
