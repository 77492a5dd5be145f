// KwaPlayMainWidget: the player window. The phone's screen with the movie, three soft keys, the
// menu (pause/play, stop, mute, wallpaper, ring tone) and the poll of the phone's alert style.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class KwaPlayWidget;
class QAction;
class QMenu;
class QPushButton;
class QTimer;

class KwaPlayMainWidget : public QWidget {
    Q_OBJECT
public:
    explicit KwaPlayMainWidget(QWidget* parent);
    ~KwaPlayMainWidget() override;

    // Opens and plays a file; a file that cannot be played leaves the window shown, without a
    // running player, after a notice.
    void openFile(const QString& path);

    KwaPlayWidget* surface() const { return surface_; }
    QPushButton* leftKey() const { return leftKey_; }
    QPushButton* middleKey() const { return middleKey_; }
    QPushButton* rightKey() const { return rightKey_; }
    QMenu* menu() const { return menu_; }
    QAction* entry(int id) const;
    QTimer* alertTimer() const { return alertTimer_; }
    const QString& lastExport() const { return lastExport_; }
    // Ends playing and hides the window; the next openFile builds it again.
    void release();
    // The window's scale: the phone's pixels are shown as scale-by-scale blocks.
    void setScale(int scale);

    static bool userWantsSound;  // the user's last choice on the mute entry
    static constexpr int kSoftKeyBarHeight = 28;
    static constexpr int kAlertPollMs = 800;

public slots:
    void slotSelectMenu(int id);
    void slotMidBtn();
    void slotRightBtn();
    void slotLabelBtn();
    void timeDone();
    void slotMenuShow();

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSoftKeys();
    void buildMenu();
    void buildSurface();
    void teardown();
    void layoutScreen();
    void togglePlay();
    void setPlayTexts(const QString& text);
    void setMuteEntry();
    void exportWallPaper();
    void exportRingTone();
    // The pause an export starts with, and its end: resumed at once while the screen still has
    // the focus, otherwise on its next focus-in.
    bool holdForExport();
    void endExport(bool pausedHere, bool ok);
    QString exportFolder(const QString& sub) const;
    // Writes an export under a free name in the sub-folder when more than spaceNeeded bytes are
    // free, and hands it to the phone; the notices say how it went.
    bool saveExport(const QString& sub, const QString& extension, const QByteArray& bytes,
                    qint64 spaceNeeded, bool (*apply)(const QString&));

    KwaPlayWidget* surface_ = nullptr;
    QWidget* softKeyBar_ = nullptr;
    QPushButton* leftKey_ = nullptr;
    QPushButton* middleKey_ = nullptr;
    QPushButton* rightKey_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer* alertTimer_ = nullptr;
    QString path_;
    QString lastExport_;
    int scale_ = 1;
};
