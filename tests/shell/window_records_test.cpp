// The window keeps a movie's stored object record between runs, as kwatool does, and reads
// the files a movie names from the movie's own folder only.
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <cstring>

#include "engine/core/host_services.h"
#include "host/object_records.h"
#include "shell/kwa_play_widget.h"
#include "tests/shell/shell_fixture.h"

using namespace shelltest;

namespace {

class WindowRecords : public ShellTest {};

TEST_F(WindowRecords, ARecordStoredInOneRunIsLoadedInTheNext) {
    QByteArray data = QFile::encodeName(folder->path() + "/data");
    setenv("XDG_DATA_HOME", data.constData(), 1);
    const fixture::Bytes movie = movingBoxMovie(2);
    QString path = writeMovie("keeps.movie", movie);
    open(path);
    const uint8_t record[] = {1, 0, 0, 0, 'n', 0, 0xfa, 0, 0, 0, 7, 0, 0, 0};
    surface()->storeObjectRecord(record, sizeof record);
    const std::string key = recordKeyFor("", movie.data(), movie.size());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(defaultRecordFolder() + "/" + key + ".record")));

    open(path);  // a later run of the same movie
    int32_t length = 0;
    uint8_t* loaded = surface()->loadObjectRecord(&length);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(length, int32_t(sizeof record));
    EXPECT_EQ(std::memcmp(loaded, record, sizeof record), 0);
    hostFree(loaded);
    unsetenv("XDG_DATA_HOME");
}

TEST_F(WindowRecords, FilesComeFromTheMoviesFolderOnly) {
    writeMovie("vars.txt", {'a', '=', '1'});
    open(writeMovie("reads.movie", movingBoxMovie(2)));
    int32_t length = 0;
    uint8_t* text = surface()->fetchUrl("vars.txt", 1024, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 3);
    hostFree(text);
    EXPECT_EQ(surface()->fetchUrl("../vars.txt", 1024, &length), nullptr);
    EXPECT_EQ(surface()->fetchUrl("/etc/passwd", 1024, &length), nullptr);
}

}  // namespace
