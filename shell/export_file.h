// Saving exports (wallpaper pictures, ring tones) next to the user's files without ever
// replacing one.
#pragma once

#include <QByteArray>
#include <QString>

// The base name an export of the played file takes: its file name without the extension
// ("movie" for "/x/movie.kwa"), or "Zintra" when nothing is left.
QString exportBaseName(const QString& playedPath);

// Writes bytes as folder/base + extension, or base + "(1)", "(2)", ... + extension for the first
// name that is free. The file appears whole or not at all (a temporary file linked into place,
// which fails instead of replacing a file that appeared meanwhile). The path written, or empty.
QString writeFreeFile(const QString& folder, const QString& base, const QString& extension,
                      const QByteArray& bytes);

// Free bytes of the storage holding folder; -1 when unknown.
qint64 freeBytes(const QString& folder);
