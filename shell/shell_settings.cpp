// The shell's settings with their defaults: a 240x320 screen at scale 1, the phone's root in
// the user's data folder.
#include "shell/shell_settings.h"

#include <QStandardPaths>

ShellSettings& shellSettings() {
    static ShellSettings settings = [] {
        ShellSettings s;
        s.phoneRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/zintra/phone");
        return s;
    }();
    return settings;
}

QString phonePath(const QString& path) {
    QString root = shellSettings().phoneRoot;
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return path.startsWith(QLatin1Char('/')) ? root + path : root + QLatin1Char('/') + path;
}
