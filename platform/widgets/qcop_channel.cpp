// QCopChannel on QLocalServer: one message per connection, framed by QDataStream.
#include "platform/widgets/qcop_channel.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Carries one message per local-socket connection, from a sender that blocks to a listener driven
// by its event loop. The constructor claims the socket after probing for a live owner; each
// connection then gathers bytes until both byte arrays parse, answers one byte and emits received.
// send uses the same framing and counts a message as delivered only on that byte, so framing and
// answer must change on both sides together.
constexpr int kConnectMs = 1000;
constexpr int kTransferMs = 3000;

// A message: its name and its data, each a length-prefixed byte array.
bool parseMessage(const QByteArray& bytes, QByteArray& message, QByteArray& data) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    in >> message >> data;
    // A cut-off message fails the status check and the listener waits for more bytes; atEnd also
    // refuses bytes after the second array.
    return in.status() == QDataStream::Ok && in.atEnd();
}

}  // namespace

QString QCopChannel::socketPath(const QString& channel) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + QLatin1Char('/') + channel;
}

bool QCopChannel::isRegistered(const QString& channel) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(channel));
    bool up = socket.waitForConnected(kConnectMs);
    socket.abort();
    return up;
}

bool QCopChannel::send(const QString& channel, const QByteArray& message, const QByteArray& data) {
    // The limit covers the two arrays without their 4-byte lengths: 65536 bytes travel as 65544,
    // within the 65552 the listener accepts.
    if (message.size() + data.size() > kMaxMessageBytes) return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << message << data;
    QLocalSocket socket;
    socket.connectToServer(socketPath(channel));
    if (!socket.waitForConnected(kConnectMs)) return false;
    if (socket.write(bytes) != bytes.size()) return false;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kTransferMs)) return false;
    // The listener answers one byte once it has the whole message.
    if (!socket.waitForReadyRead(kTransferMs)) return false;
    bool taken = socket.read(1) == "1";
    socket.disconnectFromServer();
    return taken;
}

QCopChannel::QCopChannel(const QString& channel, QObject* parent) : QObject(parent) {
    QString path = socketPath(channel);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Someone answering means another program has the channel; a socket file nobody answers
    // on was left by a program that crashed.
    if (isRegistered(channel)) {
        error_ = QStringLiteral("another program listens on ") + path;
        return;
    }
    // Must follow the failed probe, since it would otherwise take the socket file from a live
    // listener.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        error_ = server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &QCopChannel::acceptConnections);
}

QCopChannel::~QCopChannel() {
    if (server_) server_->close();
}

bool QCopChannel::isListening() const { return server_ && server_->isListening(); }

void QCopChannel::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A sender that stalls is dropped, so it cannot hold the channel.
        QTimer::singleShot(kTransferMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A message may arrive in several pieces; keeping them as a property of the socket
            // gives each connection its own buffer.
            QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
            if (pending.size() > kMaxMessageBytes + 16) {
                socket->abort();
                return;
            }
            QByteArray message, data;
            if (!parseMessage(pending, message, data)) {
                socket->setProperty("pending", pending);
                return;
            }
            socket->setProperty("pending", QByteArray());
            // The answer is flushed before the signal, because a slow slot would otherwise let the
            // sender's wait run out.
            socket->write("1");
            socket->flush();
            emit received(message, data);
        });
    }
}
