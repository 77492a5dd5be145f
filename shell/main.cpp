// zintra: the desktop program that plays .kwa files in a window showing the phone's screen.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "platform/launcher.h"
#include "platform/settings.h"
#include "platform/widgets/qcop_channel.h"
#include "shell/command_line.h"
#include "shell/kwa_main_widget.h"
#include "shell/quit_on_signal.h"
#include "shell/shell_settings.h"

namespace {

const QString kChannel = QStringLiteral("KwaPlayer");

// A container or a movie is played; a file that cannot be read at all is handed to the
// player window too, which says what is wrong with it. Anything else is a descriptor.
bool opensForPlay(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;
    QByteArray head = file.read(3);
    return head == "CMP" || head == "KWA" || head == "KWC";
}

// The translation for the phone's language, from the phone's resource folder; none for a
// language without one (the built-in English texts).
std::unique_ptr<QTranslator> installTranslator() {
    std::string language = SETUP_API::getLanguage(appSettings());
    const char* file = language == "zh-en" || language == "auto-lang" ? "KwaPlayer_en.qm"
                       : language == "zh-hk"                          ? "KwaPlayer_hk.qm"
                                                                      : nullptr;
    if (!file) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    QString folder = phonePath(QStringLiteral("/usr/data_resource/preloadapps/qtapps/kwaplayer/"));
    if (!translator->load(QString::fromLatin1(file), folder)) return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
    StartRequest request = parseCommandLine(arguments);
    if (request.kind == StartRequest::kHelp) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (request.kind == StartRequest::kVersion) {
        std::fputs(kVersionText, stdout);
        return 0;
    }

    QString mode = request.mode, path = request.path;
    bool handOff = request.kind == StartRequest::kHandOff;
    if (handOff || mode == QLatin1String("-d") || mode == QLatin1String("-w")) {
        // A running instance takes the file; this process then only delivers it.
        QCoreApplication core(argc, argv);
        QString absolute = QFileInfo(path).absoluteFilePath();
        bool play = handOff ? opensForPlay(path) : mode == QLatin1String("-d");
        QByteArray message = play ? "open" : "down";
        if (QCopChannel::send(kChannel, message, QFile::encodeName(absolute))) return 0;
        // Without a running instance this process becomes it, as a start with "-w" or "-d".
        if (handOff) mode = play ? QStringLiteral("-d") : QStringLiteral("-w");
        path = absolute;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zintra"));
    quitOnSignals(app);
    std::unique_ptr<QTranslator> translator = installTranslator();
    auto mainWidget = std::make_unique<KwaMainWidget>(mode, path);
    QCopChannel channel(kChannel);
    if (!channel.isListening())
        std::fprintf(stderr, "zintra: other programs cannot reach this one: %s\n",
                     channel.errorString().toLocal8Bit().constData());
    QObject::connect(&channel, &QCopChannel::received, mainWidget.get(),
                     [&](const QByteArray& message, const QByteArray& data) {
                         if (message == "open") mainWidget->slotOpenFile(QFile::decodeName(data));
                         else mainWidget->slotChannel(message, data);
                     });
    int result = app.exec();
    mainWidget.reset();
    translator.reset();
    return result;
}
