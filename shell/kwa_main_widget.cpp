// KwaMainWidget and the routing operations of the shell.
#include "shell/kwa_main_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include "downloads/container.h"
#include "downloads/container_file.h"
#include "platform/widgets/message_box.h"
#include "shell/kwa_play_main_widget.h"
#include "shell/shell_settings.h"

namespace {

// Routes requests to play, import or list files, whether they come from the constructor's mode and
// path, from slotOpenFile or from slotChannel. A file is identified or imported first, and the
// outcome is then a RouteEvent posted to a window or a message to the user. The shared ShellState
// holds the current view, the save location and the flag for an open question; the slots consult
// it before they switch windows.
QPointer<KwaPlayMainWidget> thePlayerWindow;
constexpr const char* kDefaultSavePath = "/nuvlocal/download/mytrove/MyFlash/";

QString tr(const char* text) { return QCoreApplication::translate("KwaMainWidget", text); }

// Until the file list and the download window exist, their routes end at the main widget,
// which says so.
void postToMissingWindow(int type, const QString& path) {
    if (KwaMainWidget* main = shellState().mainWindow)
        QCoreApplication::postEvent(main, new RouteEvent(type, path));
}

// Goes by the first three bytes, whatever the extension; a file that cannot be opened counts as no
// movie.
bool isMovieFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray head = file.read(3);
    return head == "KWA" || head == "KWC";
}

// Builds what an import needs: the phone path mapped to a desktop folder, created here if absent,
// and a prompt that goes through askUser, so messageBoxUp is set while it waits for an answer.
SaveContext saveContext() {
    SaveContext context;
    QString folder = phonePath(shellState().savePath);
    QDir().mkpath(folder);
    context.savePath = QFile::encodeName(folder.endsWith('/') ? folder : folder + '/').toStdString();
    context.storageIsCard = shellState().storageIsCard;
    context.cardRemoved = shellState().cardRemoved;
    context.askUser = [](std::string_view text, std::string_view first, std::string_view second) {
        return askUser(QString::fromUtf8(text.data(), qsizetype(text.size())),
                       QString::fromUtf8(first.data(), qsizetype(first.size())),
                       QString::fromUtf8(second.data(), qsizetype(second.size())));
    };
    return context;
}

// Takes the path as encoded bytes, the form in which channel data arrives; callers treat an empty
// result as a failed import.
QString importFrom(const QByteArray& path) {
    SaveContext context = saveContext();
    std::string made = importDescriptor(path.toStdString(), context);
    return QFile::decodeName(QByteArray::fromStdString(made));
}

// A complete container or a movie plays, a partial one may resume its download, anything
// else leads to the list.
void openByState(const QString& path, const ContainerRecord* record) {
    // Callers pass no record only for a bare movie they have already recognised, which plays like
    // a complete container.
    int state = record ? downloadState(record) : 1;
    if (state == 1) {
        showPlayer(path);
    } else if (state == 2) {
        if (askUser(tr("Keep download?"), tr("Ok"), tr("Cancel")) == 0) startDownload(path);
        else showList();
    } else {
        showList();
    }
}

}  // namespace

ShellState& shellState() {
    static ShellState state;
    return state;
}

KwaPlayMainWidget* playerWindow(bool create) {
    // The QPointer turns null when the window is destroyed, so the next call with create makes a
    // new one.
    if (!thePlayerWindow && create) thePlayerWindow = new KwaPlayMainWidget(shellState().mainWindow);
    return thePlayerWindow;
}

void deletePlayerWindow() {
    if (thePlayerWindow) delete thePlayerWindow.data();
}

void discardPlayerWindow() {
    // The request may arrive while the window's own menu runs its event loop: the window stops
    // playing and hides now, and is deleted once that loop is left.
    KwaPlayMainWidget* window = thePlayerWindow;
    // Cleared before the window is gone, so that a showPlayer that follows makes a fresh window
    // instead of posting to the dying one.
    thePlayerWindow = nullptr;
    if (!window) return;
    window->release();
    window->deleteLater();
}

void showList() {
    postToMissingWindow(kShowListEvent, QString());
    shellState().currentView = 2;
}

void showPlayer(const QString& path) {
    // The event waits for the event loop, which then owns and deletes it, while currentView
    // changes at once, so the next request is judged by the new view.
    QCoreApplication::postEvent(playerWindow(true), new RouteEvent(kOpenPlayerEvent, path));
    shellState().currentView = 3;
}

void startDownload(const QString& path) {
    ShellState& s = shellState();
    if (s.mainWindow) s.mainWindow->slotRaise();
    if (s.askSaveLocation) s.savePath = QString::fromLatin1(kDefaultSavePath);
    s.cardRemoved = false;
    postToMissingWindow(kStartDownloadEvent, path);
    s.currentView = 1;
}

int askUser(const QString& text, const QString& first, const QString& second) {
    ShellState& s = shellState();
    // The box is modal and runs an event loop, so slotOpenFile and slotChannel can be called
    // before it returns; the flag stops them from switching windows under the question.
    s.messageBoxUp = true;
    int answer = ZMessageBox::information(nullptr, text, first, second);
    s.messageBoxUp = false;
    return answer;
}

KwaMainWidget::KwaMainWidget(const QString& mode, const QString& path) {
    // Set before any routing, because the list and download events are posted to this pointer and
    // dropped while it is null.
    shellState().mainWindow = this;
    if (mode == QLatin1String("-d")) {
        RecordPtr record(readContainer(QFile::encodeName(path).toStdString()));
        if (!record && !isMovieFile(path)) {
            // A file that is not there says so rather than that it is not a movie.
            bool readable = QFile(path).open(QIODevice::ReadOnly);
            ZMessageBox::timerMessage(nullptr, readable ? tr("File can't be identified!")
                                                        : tr("The file %1 cannot be read.").arg(path), 1);
            showList();
        } else {
            openByState(path, record.get());
        }
    } else if (mode == QLatin1String("-w")) {
        QString made = importFrom(QFile::encodeName(path));
        if (!made.isEmpty()) startDownload(made);
        else showList();
    } else {
        showList();
    }
}

KwaMainWidget::~KwaMainWidget() {
    // Deletes the player here rather than leaving it to the QWidget base, so it is torn down while
    // mainWindow is still set.
    deletePlayerWindow();
    if (shellState().mainWindow == this) shellState().mainWindow = nullptr;
}

void KwaMainWidget::slotRaise() {}
void KwaMainWidget::slotToIdle(int) {}
void KwaMainWidget::slotBridge(const QByteArray&) {}

void KwaMainWidget::slotOpenFile(const QString& path) {
    RecordPtr record(readContainer(QFile::encodeName(path).toStdString()));
    if (!record && !isMovieFile(path)) {
        ZMessageBox::timerMessage(nullptr, tr("File can't be identified!"), 1);
        return;
    }
    ShellState& s = shellState();
    if (s.messageBoxUp) return;
    if (s.currentView == 1) {
        ZMessageBox::timerMessage(nullptr, tr("Downloading data now!"), 1);
        return;
    }
    discardPlayerWindow();
    openByState(path, record.get());
}

// Only "down" starts an import, with the descriptor's path as its data; another message or an
// empty result shows the list. The import runs before the view is looked at, and the view decides
// what follows: from the list (2) the download starts, from the player (3) the player is discarded
// first, and in view 1 the user is only told that a download is running.
void KwaMainWidget::slotChannel(const QByteArray& message, const QByteArray& data) {
    ShellState& s = shellState();
    s.savePath = QString::fromLatin1(kDefaultSavePath);
    s.cardRemoved = false;
    QString made = message == "down" ? importFrom(data) : QString();
    if (s.messageBoxUp) return;
    if (message != "down" || made.isEmpty()) {
        showList();
        return;
    }
    switch (s.currentView) {
    case 2:
        startDownload(made);
        break;
    case 3:
        discardPlayerWindow();
        startDownload(made);
        break;
    case 1:
        ZMessageBox::timerMessage(nullptr, tr("Downloading data now!"), 1);
        break;
    default:
        break;
    }
}

void KwaMainWidget::customEvent(QEvent* event) {
    // The file list and the download window are not part of this program yet.
    if (int(event->type()) == kShowListEvent)
        ZMessageBox::timerMessage(nullptr, tr("The file list is not available yet: start zintra with a movie (zintra FILE.kwa)."), 3);
    else if (int(event->type()) == kStartDownloadEvent)
        ZMessageBox::timerMessage(nullptr, tr("Downloading is not available yet: the file was kept as %1.").arg(static_cast<RouteEvent*>(event)->path), 3);
}
