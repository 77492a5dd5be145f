// The phone's set-up services the player window calls: alert style, wallpaper, ring tone.
#pragma once

#include <QString>

// SETUP_API: the phone's alert style. Styles 5 and 6 are silent. On the desktop the style is
// whatever was set last (0, a ringing style, at start).
class SETUP_API {
public:
    static int getAlertStyle();
    static void setAlertStyle(int style);
};

// AM_Global::setWallPaper and SETUP_THEME_Dialog::setAsRingTone accept a file that exists and
// remember it as the phone's choice; they answer false for anything else.
class AM_Global {
public:
    static bool setWallPaper(const QString& path);
    static QString wallPaper();
};

class SETUP_THEME_Dialog {
public:
    static bool setAsRingTone(const QString& path);
    static QString ringTone();
};

// AM_LauncherInterface::launchApp starts this program again, detached, with the arguments.
class AM_LauncherInterface {
public:
    static bool launchApp(const QStringList& arguments);
};
