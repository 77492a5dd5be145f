// ZMessageBox: the phone's modal question box and its notice that closes by itself.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class ZMessageBox {
public:
    // A notice shown for about n seconds, then closed; also written to standard error.
    static void timerMessage(QWidget* parent, const QString& text, int n);
    // A modal question; the index of the button pressed, 0 for the first.
    static int information(QWidget* parent, const QString& text, const QString& first,
                           const QString& second);

    // Every notice shown so far, oldest first (the window's own record of what it said).
    static const QStringList& notices();
    static void clearNotices();
    // Answers questions without showing them (automated runs); unset: the box is shown.
    static void setAnswerer(std::function<int(const QString& text)> answerer);
};
