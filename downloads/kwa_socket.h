// The socket a download talks through: Qt's TCP socket, its guards and the session's events.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

#include "downloads/http_session.h"

class QTcpSocket;

// Where connections go and how long each phase may wait.
struct NetworkSettings {
    std::string proxyHost;  // an HTTP proxy standing for the operator's gateway; empty: direct
    int32_t proxyPort = 80;
    int32_t connectMs = 10000;
    int32_t writeMs = 30000;
    int32_t readMs = 30000;
    int32_t linkMs = 40000;
};

class KwaSocket : public QObject, public SessionSocket {
    Q_OBJECT
public:
    explicit KwaSocket(const NetworkSettings& settings, QObject* parent = nullptr);
    ~KwaSocket() override;

    virtual int socketHandle();
    int connectTo(const std::string& host, int32_t port) override;
    int write(const uint8_t* bytes, int32_t count) override;
    int read(uint8_t* buffer, int32_t* count) override;
    void closeConnection() override;
    void status(int32_t code, int32_t first, int32_t second) override;

signals:
    void scnotify(long event, long first, long second);
    void senotify(long code, long first, long second);
    void timeout(int phase);

private slots:
    void read();
    void sent();
    void connected();
    void timeDone();
    void error(int qtError);
    void svClosed();

private:
    enum Phase : int { kConnecting = 1, kWriting = 2, kReading = 3 };
    // Events are delivered from the event loop, never from inside the call that caused
    // them, so a session is not re-entered; a new connection drops the old one's events.
    void notifyLater(long event);
    void readAvailable();

    NetworkSettings settings_;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;
    uint8_t* pendingBuffer_ = nullptr;
    int32_t* pendingCount_ = nullptr;
    int32_t requested_ = 0;
    int phase_ = 0;
    bool peerClosed_ = false;
    uint32_t generation_ = 0;
};
