// Export files: free names, and a write that never replaces anything.
#include "shell/export_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

// Writes an export to a temporary file in the target folder, syncs it and hard-links it to the
// first free numbered name. Since link fails on a taken name, finding a name and claiming it are
// one step. The temporary name is then removed, whether or not a link was made.
constexpr int kMaxNumbered = 9999;

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

QString exportBaseName(const QString& playedPath) {
    // "/x/a.b.kwa" gives "a.b"; ".kwa" gives nothing and so "Zintra".
    QString base = QFileInfo(playedPath).completeBaseName();
    return base.isEmpty() ? QStringLiteral("Zintra") : base;
}

QString writeFreeFile(const QString& folder, const QString& base, const QString& extension,
                      const QByteArray& bytes) {
    QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QByteArray pattern = QFile::encodeName(dir + QStringLiteral(".zintra-export-XXXXXX"));
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return QString();
    bool written = writeAll(fd, bytes);
    // close stands first so that the descriptor is released even after a failed write.
    written = ::close(fd) == 0 && written;
    QString result;
    // Tries movie.png, movie(1).png and on to movie(9999).png; an error other than a taken name
    // ends the search.
    for (int n = 0; written && n <= kMaxNumbered && result.isEmpty(); ++n) {
        QString name = n == 0 ? base + extension : base + QStringLiteral("(%1)").arg(n) + extension;
        QByteArray target = QFile::encodeName(dir + name);
        if (::link(pattern.constData(), target.constData()) == 0) result = dir + name;
        else if (errno != EEXIST) break;
    }
    ::unlink(pattern.constData());
    return result;
}

qint64 freeBytes(const QString& folder) {
    QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}
