#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>

namespace qv::test {

// Screens of Qt's offscreen platform, in its configuration's form. The platform adds screens in
// the order of their names, and the first one is the primary screen.
QJsonObject offscreenScreen(const QString& name, int x, int y, int width, int height);
// The left screen (primary, 1920 × 1080) and the right one (1280 × 800) beside it.
QJsonArray twoScreens();

// Writes the starting configuration (the two screens, synchronous events, no frame margins) into
// `folder` and returns the file's path.
QString writeOffscreenConfiguration(const std::string& folder);

// Replaces the running platform's screens: screens missing from `screens` are removed, new ones
// added, the others changed. False when the platform takes no configuration.
bool setOffscreenScreens(const QJsonArray& screens);

}  // namespace qv::test
