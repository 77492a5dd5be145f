// The settings the shell reads: screen size, window scale and the phone's root folder.
#pragma once

#include <QString>

struct ShellSettings {
    int screenWidth = 240;      // the phone screen in which the movie plays, in phone pixels
    int screenHeight = 320;
    int scale = 1;              // whole factor of the desktop window, 1 to kMaxScale
    QString phoneRoot;          // the folder that stands for the phone's "/"
    int alertStyle = 0;         // the phone's alert style; 5 and 6 are silent

    static constexpr int kMaxScale = 8;
    static constexpr int kMaxScreenSide = 2048;
};

// The process's settings, taken from the settings file on first use; the window changes the
// scale.
ShellSettings& shellSettings();
// A phone path ("/nuvlocal/download/mytrove/") under the phone's root folder.
QString phonePath(const QString& path);
