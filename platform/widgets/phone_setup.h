// The phone's set-up services the player window calls: wallpaper and ring tone.
#pragma once

#include <QString>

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
