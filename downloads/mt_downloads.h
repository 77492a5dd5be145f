// The download's link owner: brings up the network link, binds the socket, runs the session.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

#include "downloads/http_session.h"
#include "downloads/kwa_socket.h"

class QSocketNotifier;
struct ContainerRecord;

class MTDownloads : public QObject, public SessionLink {
    Q_OBJECT
public:
    // storageFolder: where the container is kept, for the space check.
    MTDownloads(const NetworkSettings& settings, std::string storageFolder, QObject* parent = nullptr);
    ~MTDownloads() override;

    // 0 when the link request was made, -1 otherwise. The record stays the caller's.
    int startLink(ContainerRecord* record);
    SessionSocket* currentSocket() override;
    int64_t freeSpace() override;
    // Ends the download and closes the link; code 0 finished, -1 failed, -2 timed out, -3
    // memory full.
    void finish(int32_t code);
    // A session that could not start: 263 is memory full, anything else a failed download.
    void sessionFinished(int32_t status) override;
    void payloadFlushed(ContainerRecord* record) override;

    // The session's last status code (260 finished, see SessionStatus), 0 while running.
    int32_t lastStatus() const { return lastStatus_; }

signals:
    void progress(long held, long total);
    void flushed();
    // The download ended: finish's code and the status code that ended it.
    void back(int code, int status);

private slots:
    void recvAnswer();
    void timeDone();
    void recvNotify(long event, long first, long second);
    void evnhdl(long code, long first, long second);
    void socketTimedOut(int phase);

private:
    void chooseProfile();
    void closeLink();
    void linkUp(int linkId);

    NetworkSettings settings_;
    std::string storageFolder_;
    std::string profileName_;
    bool linkOpen_ = false;
    int linkId_ = -1;
    int messages_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer linkTimer_;
    ContainerRecord* record_ = nullptr;
    KwaSocket* socket_ = nullptr;
    HttpSession* session_ = nullptr;
    int32_t lastStatus_ = 0;
    bool finished_ = false;
    bool timedOut_ = false;
};
