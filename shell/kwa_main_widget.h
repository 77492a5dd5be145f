// KwaMainWidget: the program's top-level object. It routes requests to open a file, start a
// download or show the file list to the working windows, and receives the messages of the
// "KwaPlayer" channel.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QWidget>

class KwaPlayMainWidget;

// Shell-wide state, one for the process.
struct ShellState {
    class KwaMainWidget* mainWindow = nullptr;
    int currentView = 0;  // 1 download window, 2 file list, 3 player
    QString savePath = QStringLiteral("/nuvlocal/download/mytrove/MyFlash/");  // a phone path
    int storageIsCard = 0;
    bool askSaveLocation = true;
    bool cardRemoved = false;
    bool messageBoxUp = false;
};
ShellState& shellState();

// The custom events that switch the working windows; those that carry a file carry its path.
enum : int {
    kShowListEvent = 1020,
    kOpenPlayerEvent = 1021,
    kStartDownloadEvent = 1022,
    kOpenSelectedEvent = 1023,
};

class RouteEvent : public QEvent {
public:
    RouteEvent(int type, const QString& path) : QEvent(QEvent::Type(type)), path(path) {}
    QString path;
};

void showList();
void showPlayer(const QString& path);
void startDownload(const QString& path);
// A modal question with two buttons; the index of the one pressed (0 the first).
int askUser(const QString& text, const QString& first, const QString& second);
// The player window, made when missing and create is set.
KwaPlayMainWidget* playerWindow(bool create);
void deletePlayerWindow();
// Stops and hides the player window at once and deletes it from the event loop.
void discardPlayerWindow();

class KwaMainWidget : public QWidget {
    Q_OBJECT
public:
    // Runs the start handling for the mode ("-d", "-w" or anything else) and the path.
    KwaMainWidget(const QString& mode, const QString& path);
    ~KwaMainWidget() override;

public slots:
    void slotRaise();
    void slotToIdle(int);
    void slotOpenFile(const QString& path);
    void slotChannel(const QByteArray& message, const QByteArray& data);
    void slotBridge(const QByteArray&);

protected:
    void customEvent(QEvent* event) override;
};
