// QCopChannel: named message channels between the programs of one user, on local sockets.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// A channel is a local socket named after it in the user's runtime folder. The program that
// creates the channel object listens on it; others send one message at a time and hang up.
// A socket left behind by a program that crashed is recognised (nobody answers) and replaced.
class QCopChannel : public QObject {
    Q_OBJECT
public:
    explicit QCopChannel(const QString& channel, QObject* parent = nullptr);
    ~QCopChannel() override;

    bool isListening() const;
    QString errorString() const { return error_; }

    // The socket file of a channel.
    static QString socketPath(const QString& channel);
    // True while a program listens on the channel.
    static bool isRegistered(const QString& channel);
    // Delivers one message; false when nobody listens or the message did not get through.
    static bool send(const QString& channel, const QByteArray& message, const QByteArray& data);

    static constexpr int kMaxMessageBytes = 64 * 1024;

signals:
    void received(const QByteArray& message, const QByteArray& data);

private:
    void acceptConnections();

    QLocalServer* server_ = nullptr;
    QString error_;
};
