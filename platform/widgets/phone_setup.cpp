// The phone's set-up services on the desktop: values held by the process.
#include "platform/widgets/phone_setup.h"

#include <QFileInfo>

namespace {

// Takes a path only if it names a readable regular file and keeps its absolute form in one of two
// strings that start empty and last as long as the process.
QString wallPaperPath;
QString ringTonePath;

bool acceptFile(const QString& path, QString& choice) {
    QFileInfo info(path);
    // A refused path leaves the earlier choice as it was.
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) return false;
    choice = info.absoluteFilePath();
    return true;
}

}  // namespace

bool AM_Global::setWallPaper(const QString& path) { return acceptFile(path, wallPaperPath); }
QString AM_Global::wallPaper() { return wallPaperPath; }

bool SETUP_THEME_Dialog::setAsRingTone(const QString& path) { return acceptFile(path, ringTonePath); }
QString SETUP_THEME_Dialog::ringTone() { return ringTonePath; }
