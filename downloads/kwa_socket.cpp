// The download socket on Qt's QTcpSocket: connect, write and read guarded by single-shot timers.
#include "downloads/kwa_socket.h"

#include <QTcpSocket>

KwaSocket::KwaSocket(const NetworkSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &KwaSocket::timeDone);
}

KwaSocket::~KwaSocket() {
    if (socket_) socket_->disconnect(this);
    delete socket_;
}

int KwaSocket::socketHandle() { return socket_ ? int(socket_->socketDescriptor()) : -1; }

void KwaSocket::notifyLater(long event) {
    const uint32_t generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, event, generation] {
            if (generation == generation_) emit scnotify(event, 0, 0);
        },
        Qt::QueuedConnection);
}

int KwaSocket::connectTo(const std::string& host, int32_t port) {
    if (host.empty()) return -1;
    // Every request gets a connection of its own: the server ends an HTTP/1.0 answer by
    // closing, and nothing of an earlier answer may reach the next one.
    ++generation_;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &KwaSocket::connected);
    connect(socket_, &QTcpSocket::readyRead, this, qOverload<>(&KwaSocket::read));
    connect(socket_, &QTcpSocket::bytesWritten, this, &KwaSocket::sent);
    connect(socket_, &QTcpSocket::disconnected, this, &KwaSocket::svClosed);
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { error(int(e)); });
    pendingBuffer_ = nullptr;
    pendingCount_ = nullptr;
    peerClosed_ = false;
    phase_ = kConnecting;
    timer_.start(settings_.connectMs);
    if (!settings_.proxyHost.empty())
        socket_->connectToHost(QString::fromStdString(settings_.proxyHost), quint16(settings_.proxyPort));
    else
        socket_->connectToHost(QString::fromStdString(host), quint16(port));
    return 0;
}

void KwaSocket::connected() {
    timer_.stop();
    notifyLater(kEventConnected);
}

int KwaSocket::write(const uint8_t* bytes, int32_t count) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return -1;
    phase_ = kWriting;
    timer_.start(settings_.writeMs);
    if (socket_->write(reinterpret_cast<const char*>(bytes), count) != count) return -1;
    return 0;
}

void KwaSocket::sent() {
    if (socket_ && phase_ == kWriting && socket_->bytesToWrite() == 0) {
        timer_.stop();
        phase_ = 0;
        notifyLater(kEventWritten);
    }
}

void KwaSocket::readAvailable() {
    if (!pendingBuffer_ || !socket_ || !socket_->isOpen()) return;
    const qint64 n = socket_->read(reinterpret_cast<char*>(pendingBuffer_) + *pendingCount_,
                                   requested_ - *pendingCount_);
    if (n > 0) *pendingCount_ += int32_t(n);
}

int KwaSocket::read(uint8_t* buffer, int32_t* count) {
    if (!socket_ || !buffer || !count || *count <= 0) return -1;
    phase_ = kReading;
    pendingBuffer_ = buffer;
    pendingCount_ = count;
    requested_ = *count;
    *count = 0;
    readAvailable();
    if (*count > 0) {
        // What has arrived is a block; the session takes blocks of any length.
        pendingBuffer_ = nullptr;
        notifyLater(kEventBlockRead);
    } else if (peerClosed_ || socket_->state() != QAbstractSocket::ConnectedState) {
        pendingBuffer_ = nullptr;
        notifyLater(kEventClosed);
    } else {
        timer_.start(settings_.readMs);
    }
    return 0;
}

void KwaSocket::read() {
    if (!pendingBuffer_) return;
    timer_.start(settings_.readMs);
    readAvailable();
    if (*pendingCount_ > 0) {
        timer_.stop();
        pendingBuffer_ = nullptr;
        notifyLater(kEventBlockRead);
    }
}

void KwaSocket::timeDone() {
    if (pendingBuffer_ && *pendingCount_ > 0) {
        pendingBuffer_ = nullptr;
        notifyLater(kEventBlockRead);
        return;
    }
    // The session ends on a time-out; its buffer must not be written after that.
    pendingBuffer_ = nullptr;
    pendingCount_ = nullptr;
    emit timeout(phase_);
}

void KwaSocket::error(int qtError) {
    switch (QAbstractSocket::SocketError(qtError)) {
    case QAbstractSocket::RemoteHostClosedError: return;  // svClosed reports the close
    case QAbstractSocket::ConnectionRefusedError:
        timer_.stop();
        notifyLater(kEventRefused);
        return;
    case QAbstractSocket::HostNotFoundError:
        timer_.stop();
        notifyLater(kEventHostNotFound);
        return;
    default:
        timer_.stop();
        if (phase_ == kReading) {
            pendingBuffer_ = nullptr;
            notifyLater(kEventClosed);
        } else {
            notifyLater(kEventSocketError);
        }
        return;
    }
}

void KwaSocket::svClosed() {
    timer_.stop();
    peerClosed_ = true;
    if (!pendingBuffer_) {
        // A close before the request was all written ends the writing; a close between two
        // reads is seen by the next read, after the bytes still buffered.
        if (phase_ == kWriting) {
            phase_ = 0;
            notifyLater(kEventWritten);
        }
        return;
    }
    readAvailable();
    pendingBuffer_ = nullptr;
    notifyLater(*pendingCount_ > 0 ? kEventBlockRead : kEventClosed);
}

void KwaSocket::status(int32_t code, int32_t first, int32_t second) {
    if (code == kStatusProgress) {
        emit senotify(code, first, second);
        return;
    }
    timer_.stop();
    pendingBuffer_ = nullptr;
    pendingCount_ = nullptr;
    // The end of a session is taken from the event loop, so its owner never frees the
    // session while the session is still reporting.
    QMetaObject::invokeMethod(
        this, [this, code, first, second] { emit senotify(code, first, second); },
        Qt::QueuedConnection);
}

void KwaSocket::closeConnection() {
    pendingBuffer_ = nullptr;
    pendingCount_ = nullptr;
    ++generation_;
    timer_.stop();
    if (socket_) socket_->abort();
}
