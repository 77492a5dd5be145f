// ZMessageBox on Qt: QMessageBox for questions, a self-closing box for notices.
#include "platform/widgets/message_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

// Shows notices and questions through QMessageBox, backed by two static objects: a log that
// timerMessage appends to, and an optional function that answers in place of the question box.
// Neither has a lock, and the boxes need the GUI thread.
QStringList& noticeLog() {
    static QStringList log;
    return log;
}

std::function<int(const QString&)>& answerer() {
    static std::function<int(const QString&)> f;
    return f;
}

}  // namespace

void ZMessageBox::timerMessage(QWidget* parent, const QString& text, int n) {
    noticeLog().append(text);
    std::fprintf(stderr, "zintra: %s\n", text.toLocal8Bit().constData());
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Zintra"), text,
                                QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setAttribute(Qt::WA_ShowWithoutActivating);  // the movie keeps the keyboard
    // The box deletes itself when closed, perhaps by the user before the time is up; the guarded
    // pointer then turns null.
    QPointer<QMessageBox> guard(box);
    // A count of zero or less still shows the notice for one second.
    QTimer::singleShot(std::max(1, n) * 1000, box, [guard] {
        if (guard) guard->close();
    });
    box->show();
}

int ZMessageBox::information(QWidget* parent, const QString& text, const QString& first,
                             const QString& second) {
    // The answerer gets the text but not the button names, and its result is returned unchanged.
    if (answerer()) return answerer()(text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zintra"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* a = box.addButton(first, QMessageBox::AcceptRole);
    box.addButton(second, QMessageBox::RejectRole);
    box.exec();
    // Anything but the first button counts as 1, including a box dismissed without a choice.
    return box.clickedButton() == a ? 0 : 1;
}

const QStringList& ZMessageBox::notices() { return noticeLog(); }
void ZMessageBox::clearNotices() { noticeLog().clear(); }
void ZMessageBox::setAnswerer(std::function<int(const QString&)> f) { answerer() = std::move(f); }
