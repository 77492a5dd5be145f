// The shell's settings, taken from the program's settings file.
#include "shell/shell_settings.h"

#include <QFile>
#include <algorithm>

#include "platform/launcher.h"
#include "platform/settings.h"

// Builds the shell's settings once from the program's settings and maps phone paths onto a host
// folder.
ShellSettings& shellSettings() {
    static ShellSettings settings = [] {
        const Settings& file = appSettings();
        ShellSettings s;
        // A width of 0 becomes 1 and 5000 becomes 2048.
        s.screenWidth = std::clamp(file.screenWidth, 1, ShellSettings::kMaxScreenSide);
        s.screenHeight = std::clamp(file.screenHeight, 1, ShellSettings::kMaxScreenSide);
        s.scale = std::clamp(file.windowScale, 1, ShellSettings::kMaxScale);
        s.phoneRoot = QFile::decodeName(QByteArray::fromStdString(file.phoneRoot));
        s.alertStyle = SETUP_API::getAlertStyle(file);
        return s;
    }();
    return settings;
}

QString phonePath(const QString& path) {
    // Trailing slashes go first: root "/srv/phone/" with path "a" gives "/srv/phone/a", and root
    // "/" becomes empty.
    QString root = shellSettings().phoneRoot;
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return path.startsWith(QLatin1Char('/')) ? root + path : root + QLatin1Char('/') + path;
}
