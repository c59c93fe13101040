/*
 * Fills the two kinds of request, which differ in whether `items` holds a value. Arguments are
 * taken by value and moved in, so the continuation passes to the request.
 */
#include "app/ui/sheets/ReelAlertRequest.h"

namespace qv::ui {

ReelAlertRequest ReelAlertRequest::alert(QString title, QString message, QString okLabel,
                                         OneShot<> continuation) {
    ReelAlertRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.okLabel = std::move(okLabel);
    request.continuation = std::move(continuation);
    return request;
}

// Assigning even an empty vector makes `items` present, so a list without files is not mistaken
// for an alert.
ReelAlertRequest ReelAlertRequest::exclusions(QString title, std::vector<ReelExclusion> items,
                                              std::optional<QString> footer,
                                              OneShot<> continuation) {
    ReelAlertRequest request;
    request.title = std::move(title);
    request.okLabel = QStringLiteral("OK");
    request.items = std::move(items);
    request.footer = std::move(footer);
    request.continuation = std::move(continuation);
    return request;
}

}  // namespace qv::ui
