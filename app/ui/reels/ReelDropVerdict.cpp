/*
 * Filters a drag's URLs down to local files and weighs them by the kind ReelFileGate gives each.
 * drop repeats the check of accepts, so it can be called without it.
 */
#include "app/ui/reels/ReelDropVerdict.h"

#include <QMimeData>

#include "app/ui/reels/ReelFileGate.h"

namespace qv::ui {

QList<QUrl> ReelDropVerdict::fileUrls(const QMimeData& data) {
    QList<QUrl> files;
    if (!data.hasUrls()) return files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.append(url);
    return files;
}

bool ReelDropVerdict::accepts(const QMimeData& data) {
    const QList<QUrl> files = fileUrls(data);
    if (files.isEmpty()) return false;
    bool anyRefused = false;
    for (const QUrl& url : files) {
        switch (ReelFileGate::classify(url.toLocalFile())) {
            // One movie or audio file settles it, whatever came before: an image then a movie is
            // accepted, an image with a folder is not, a folder alone is.
            case ReelFileGate::Kind::audiovisual:
                return true;
            case ReelFileGate::Kind::refused:
                anyRefused = true;
                break;
            case ReelFileGate::Kind::folder:
            case ReelFileGate::Kind::unknown:
                break;
        }
    }
    return !anyRefused;
}

bool ReelDropVerdict::drop(const QMimeData& data, const Handler& handler) {
    if (!accepts(data)) return false;
    const QList<QUrl> files = fileUrls(data);
    // With an empty handler the drop still counts as taken.
    if (!files.isEmpty() && handler) handler(files);
    return true;
}

}  // namespace qv::ui
