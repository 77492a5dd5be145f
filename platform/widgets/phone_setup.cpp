// The phone's set-up services on the desktop: values held by the process.
#include "platform/widgets/phone_setup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

int alertStyle = 0;
QString wallPaperPath;
QString ringTonePath;

bool acceptFile(const QString& path, QString& choice) {
    QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) return false;
    choice = info.absoluteFilePath();
    return true;
}

}  // namespace

int SETUP_API::getAlertStyle() { return alertStyle; }
void SETUP_API::setAlertStyle(int style) { alertStyle = style; }

bool AM_Global::setWallPaper(const QString& path) { return acceptFile(path, wallPaperPath); }
QString AM_Global::wallPaper() { return wallPaperPath; }

bool SETUP_THEME_Dialog::setAsRingTone(const QString& path) { return acceptFile(path, ringTonePath); }
QString SETUP_THEME_Dialog::ringTone() { return ringTonePath; }

bool AM_LauncherInterface::launchApp(const QStringList& arguments) {
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}
