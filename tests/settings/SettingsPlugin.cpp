#include <QtQml/qqmlextensionplugin.h>

// The settings' QML module is linked in statically; this makes its types known to every engine
// of the settings tests.
Q_IMPORT_QML_PLUGIN(Tidewell_SettingsPlugin)
