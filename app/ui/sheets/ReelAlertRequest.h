#pragma once

// What a reel flow asks the console to tell the user, and waits for: an alert (a title, a
// message and the label of its OK button) or the list of files that an import left out. The
// console shows the matching sheet and completes `continuation` when the sheet closes, whichever
// way it is closed; a request dropped unanswered completes it all the same (OneShot).
// Thread: main (values).

#include <QString>

#include <optional>
#include <vector>

#include "engine/Uuid.h"
#include "engine/base/OneShot.h"

namespace qv::ui {

// One file that an import did not take, and why.
struct ReelExclusion {
    Uuid id = Uuid::random();  // the row's identity in the list
    QString name;              // the file's name as the user knows it
    QString detail;            // why it was not imported
};

struct ReelAlertRequest {
    Uuid id = Uuid::random();  // tells one presentation from the next
    QString title;
    QString message;           // empty for an exclusion list
    QString okLabel;           // "OK" for an exclusion list
    // Present (even empty): show the exclusion list; absent: show the alert.
    std::optional<std::vector<ReelExclusion>> items;
    std::optional<QString> footer;  // the note under the exclusion list
    OneShot<> continuation;         // the waiting flow, resumed with no value

    // An alert of `title` and `message` with an OK button labelled `okLabel`.
    static ReelAlertRequest alert(QString title, QString message, QString okLabel,
                                  OneShot<> continuation);
    // The exclusion list: an empty message and "OK".
    static ReelAlertRequest exclusions(QString title, std::vector<ReelExclusion> items,
                                       std::optional<QString> footer, OneShot<> continuation);
};

}  // namespace qv::ui
