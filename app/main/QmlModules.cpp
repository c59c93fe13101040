// The QML module of the views, linked statically: imported once per executable.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvelle_UiPlugin)
