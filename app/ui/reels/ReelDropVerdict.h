#pragma once

// Whether a drag may be dropped on a reel drop target (the reel track, the console's preview),
// and what a drop hands on. A drag is accepted when it carries at least one local file and
// either one of its files is movie or audio content or none is refused by the file gate. It does
// not filter: a drop of a movie and an image hands on both, and the import gates each file.
// Thread: main.

#include <QList>
#include <QUrl>

#include <functional>

class QMimeData;

namespace qv::ui {

class ReelDropVerdict {
public:
    using Handler = std::function<void(const QList<QUrl>& urls)>;

    static bool accepts(const QMimeData& data);
    // The local file URLs the drag carries, in its order.
    static QList<QUrl> fileUrls(const QMimeData& data);
    // Takes an accepted drop: calls `handler` once with its file URLs when there are any.
    // Answers whether the drop was taken.
    static bool drop(const QMimeData& data, const Handler& handler);
};

}  // namespace qv::ui
