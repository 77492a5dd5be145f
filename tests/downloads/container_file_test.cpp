// Containers on disk: reading, writing through a temporary file, names, descriptor import.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "downloads/container_file.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "tests/support/container_builder.h"

namespace {

using fixture::Bytes;

// Gives each test a folder of its own and deletes it with everything in it at the end of the
// scope, also when an ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/kwa-XXXXXX");
        // mkdtemp replaces the X's in the string it is given, so pattern holds the real path
        // afterwards.
        char* made = mkdtemp(pattern.data());
        // An ASSERT cannot be used in a constructor, because it returns from the function it
        // stands in.
        EXPECT_TRUE(made);
        path_ = pattern;
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Sorted, since readdir promises no order. Tests compare the full list, so a temporary file
    // left behind makes them fail.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

// A file that cannot be opened yields empty bytes, which then fail the comparison in the test.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Both folders end in a slash. The card folder is only named here and not created, so writing into
// it fails until a test makes it.
SaveContext contextIn(const TempFolder& folder) {
    SaveContext c;
    c.savePath = folder.path() + "/";
    c.cardDownloadFolder = folder.path() + "/card/";
    return c;
}

const Bytes kMovie = {'K', 'W', 'A', 5, 40, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

TEST(ContainerFile, WritesAndReadsBack) {
    TempFolder dir;
    // The builder is called twice, once for the pointer and once for the size. Both temporaries
    // live until the end of the full expression, and equal input gives equal bytes.
    RecordPtr r(parseContainer(fixture::completeContainer(kMovie).data(), fixture::completeContainer(kMovie).size()));
    ASSERT_TRUE(r);
    ASSERT_EQ(writeContainer(r.get(), dir / "a.kwa", contextIn(dir)), 1);
    // The file must equal the original image byte for byte, so parsing and writing lose nothing.
    EXPECT_EQ(readBytes(dir / "a.kwa"), fixture::completeContainer(kMovie));
    RecordPtr back(readContainer(dir / "a.kwa"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->payload, kMovie);
    EXPECT_EQ(verifyReference(back.get()), kReferenceMatches);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.kwa"});
}

TEST(ContainerFile, ReplacingAFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder dir;
    ASSERT_TRUE(fixture::writeFile(dir / "a.kwa", {'o', 'l', 'd'}));
    // A mode that a newly created file would not normally get, so finding 0640 afterwards shows
    // that the old file's permissions were carried over.
    chmod((dir / "a.kwa").c_str(), 0640);
    Bytes image = fixture::completeContainer(kMovie);
    RecordPtr r(parseContainer(image.data(), image.size()));
    ASSERT_EQ(writeContainer(r.get(), dir / "a.kwa", contextIn(dir)), 1);
    EXPECT_EQ(readBytes(dir / "a.kwa"), image);
    struct stat st;
    ASSERT_EQ(stat((dir / "a.kwa").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.kwa"});
}

// A write cut off by the file-size limit fails like a full disk would, in a child process.
TEST(ContainerFile, AnInterruptedWriteLeavesTheOldFileWhole) {
    TempFolder dir;
    Bytes old = fixture::completeContainer(kMovie, "old");
    ASSERT_TRUE(fixture::writeFile(dir / "a.kwa", old));
    // The size limit and the ignored signal apply to a whole process, so a child takes them and
    // the other tests stay unaffected.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. When it is ignored, the write returns an error
        // instead, and writeContainer gets to handle it.
        signal(SIGXFSZ, SIG_IGN);
        Bytes big(200000, 7);
        RecordPtr r(parseContainer(fixture::completeContainer(big).data(), fixture::completeContainer(big).size()));
        // The payload of 200000 bytes is far above the limit of 4096, so the write breaks off
        // midway. The record is built beforehand.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips destructors, so the child does not delete the folder the parent is about to
        // inspect. Status 0 means that writeContainer reported failure, as it should.
        _exit(r && writeContainer(r.get(), dir / "a.kwa", contextIn(dir)) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported failure";
    EXPECT_EQ(readBytes(dir / "a.kwa"), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.kwa"});
}

TEST(ContainerFile, WritingIntoAMissingFolderFails) {
    TempFolder dir;
    Bytes image = fixture::completeContainer(kMovie);
    RecordPtr r(parseContainer(image.data(), image.size()));
    // Missing folders are not created; the call returns 0. An empty record is refused as well,
    // even though its target folder exists.
    EXPECT_EQ(writeContainer(r.get(), dir / "no/such/a.kwa", contextIn(dir)), 0);
    RecordPtr empty(newRecord());
    EXPECT_EQ(writeContainer(empty.get(), dir / "b.kwa", contextIn(dir)), 0);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(ContainerFile, OnARemovedCardTheUserMayTryAgain) {
    TempFolder dir;
    SaveContext c = contextIn(dir);
    c.savePath = c.cardDownloadFolder;
    c.cardRemoved = true;
    int asked = 0;
    // Returning 0 picks the first answer, Try Again. The folder is created before the return, so
    // the second attempt succeeds and the question comes only once.
    c.askUser = [&](std::string_view text, std::string_view first, std::string_view second) {
        EXPECT_EQ(text, "SD is pulled out, please cut in it again!");
        EXPECT_EQ(first, "Try Again");
        EXPECT_EQ(second, "Cancel");
        ++asked;
        mkdir((dir / "card").c_str(), 0755);  // the card is back
        return 0;
    };
    Bytes image = fixture::completeContainer(kMovie);
    RecordPtr r(parseContainer(image.data(), image.size()));
    ASSERT_EQ(writeContainer(r.get(), dir / "card/x.kwa", c), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readBytes(dir / "card/x.kwa"), image);

    // Counts the question, then returns 1 for Cancel. The total must stop at 2: after Cancel there
    // is no further attempt.
    c.askUser = [&](std::string_view, std::string_view, std::string_view) { return ++asked, 1; };
    EXPECT_EQ(writeContainer(r.get(), dir / "gone/x.kwa", c), 0);
    EXPECT_EQ(asked, 2);
}

// The old file is left alone, and the new name is built from the record's title. Callers learn the
// real path through the last argument, since it differs from the one they passed.
TEST(ContainerFile, AnExistingFileOnARemovedCardGetsANewName) {
    TempFolder dir;
    SaveContext c = contextIn(dir);
    c.cardRemoved = true;
    ASSERT_TRUE(fixture::writeFile(dir / "Test.kwa", {'o', 'l', 'd'}));
    Bytes image = fixture::completeContainer(kMovie, "Test");
    RecordPtr r(parseContainer(image.data(), image.size()));
    std::string used;
    ASSERT_EQ(writeContainer(r.get(), dir / "Test.kwa", c, &used), 1);
    EXPECT_EQ(used, dir / "Test(1).kwa");
    EXPECT_EQ(readBytes(dir / "Test.kwa"), (Bytes{'o', 'l', 'd'}));
}

TEST(ContainerFile, ReadingRefusesWhatIsNotAContainer) {
    TempFolder dir;
    EXPECT_FALSE(readContainer(""));
    EXPECT_FALSE(readContainer(dir / "missing.kwa"));
    EXPECT_FALSE(readContainer(dir.path()));
    // A bare movie without the container around it is refused, although its bytes are the very
    // payload used elsewhere.
    ASSERT_TRUE(fixture::writeFile(dir / "movie.kwa", kMovie));
    EXPECT_FALSE(readContainer(dir / "movie.kwa"));
    Bytes longer = fixture::completeContainer(kMovie);
    // A single byte too many is enough for a refusal, whereas a file that is too short is accepted
    // as a partial download.
    longer.push_back(0);
    ASSERT_TRUE(fixture::writeFile(dir / "longer.kwa", longer));
    EXPECT_FALSE(readContainer(dir / "longer.kwa"));
}

TEST(ContainerFile, APipeIsRefusedWithoutWaitingForAWriter) {
    TempFolder dir;
    // Opening a pipe for reading normally blocks until someone writes, and nobody does here. A
    // blocking open would hang the test rather than fail it.
    ASSERT_EQ(mkfifo((dir / "pipe.kwa").c_str(), 0600), 0);
    EXPECT_FALSE(readContainer(dir / "pipe.kwa"));
    SaveContext c = contextIn(dir);
    ImportStatus status;
    EXPECT_EQ(importDescriptor(dir / "pipe.kwa", c, &status), "");
    EXPECT_EQ(status, kImportUnreadable);
}

TEST(ContainerFile, ATruncatedFileReadsAsAPartialDownload) {
    TempFolder dir;
    Bytes image = fixture::completeContainer(kMovie);
    // Takes the last five bytes off the image. The record must still load, so that the download
    // can be recognised as unfinished, but its reference cannot be confirmed.
    image.erase(image.end() - 5, image.end());
    ASSERT_TRUE(fixture::writeFile(dir / "cut.kwa", image));
    RecordPtr r(readContainer(dir / "cut.kwa"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(isInconsistent(r.get()));
    EXPECT_EQ(verifyReference(r.get()), kPayloadMissing);
}

// A record that has a title and no payload, which is enough for choosing a file name.
RecordPtr titled(const std::string& title) {
    Bytes bytes = fixture::buildContainer(fixture::utf16(fixture::animationXml({{"title", title}})), {});
    return RecordPtr(parseContainer(bytes.data(), bytes.size()));
}

// The plain title comes first, then (1), (2) and so on, depending on what is already on disk. A
// record without a title has no name to offer, and the result is an empty string.
TEST(FileNames, NumberTheTitleUntilTheNameIsFree) {
    TempFolder dir;
    SaveContext c = contextIn(dir);
    RecordPtr r = titled("Song");
    EXPECT_EQ(uniqueFileName(r.get(), c), dir / "Song.kwa");
    fixture::writeFile(dir / "Song.kwa", {1});
    EXPECT_EQ(uniqueFileName(r.get(), c), dir / "Song(1).kwa");
    fixture::writeFile(dir / "Song(1).kwa", {1});
    EXPECT_EQ(uniqueFileName(r.get(), c), dir / "Song(2).kwa");
    Bytes untitled = fixture::buildContainer(fixture::utf16("<animation><size>1</size></animation>"), {});
    RecordPtr noTitle(parseContainer(untitled.data(), untitled.size()));
    EXPECT_EQ(uniqueFileName(noTitle.get(), c), "");
}

TEST(FileNames, ATitleNeverReachesOutsideTheFolder) {
    struct Case {
        const char* title;
        const char* component;
    } cases[] = {
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "__"},
        {".", "_"},
        {"a\\b", "a_b"},
        {"tab\there", "tab_here"},
        {"\xE8\x8A\xB1", "\xE8\x8A\xB1"},
    };
    // Separators and control characters become underscores. Dots stay inside a longer name, but a
    // title that is nothing more than "." or ".." is replaced entirely, because it would name a
    // folder. Characters outside ASCII are kept as UTF-8.
    for (const Case& k : cases) {
        std::u16string title;
        ASSERT_TRUE(decodeUtf8(k.title, title));
        EXPECT_EQ(fileNameForTitle(title), k.component) << k.title;
    }
    // 200 characters would need 600 bytes. The name is cut to at most 240, and a length divisible
    // by three shows that no character was split.
    std::u16string wide(200, u'\u82B1');  // three bytes each in a file name
    std::string name = fileNameForTitle(wide);
    EXPECT_LE(name.size(), 240u);
    EXPECT_EQ(name.size() % 3, 0u);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good());
}

const char* kDescriptor =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<animation>\n<title>Spring</title>\n<size>2048</size>\n<kwaurl>http://h/s.kwa</kwaurl>\n"
    "<apn>cmwap</apn>\n<code>abc</code>\n<public>1</public>\n</animation>\n";

TEST(Import, TwoDescriptorsWithTheSameTitleGetTwoNames) {
    TempFolder dir;
    SaveContext c = contextIn(dir);
    writeText(dir / "d.xml", kDescriptor);
    ImportStatus status;
    std::string first = importDescriptor(dir / "d.xml", c, &status);
    EXPECT_EQ(status, kImportDone);
    // The same descriptor again: the first file must not be overwritten, so the second import
    // takes the next free number.
    std::string second = importDescriptor(dir / "d.xml", c, &status);
    EXPECT_EQ(first, dir / "Spring.kwa");
    EXPECT_EQ(second, dir / "Spring(1).kwa");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Spring(1).kwa", "Spring.kwa", "d.xml"}));

    RecordPtr r(readContainer(first));
    ASSERT_TRUE(r);
    // The descriptor states a size of 2048, but nothing has been downloaded yet, so the payload is
    // empty.
    EXPECT_EQ(r->payloadLength, 0);
    EXPECT_EQ(downloadState(r.get()), 2);
    int32_t curlen;
    // The descriptor has no curlen, so the import itself must have added it with 0. An element
    // such as public is carried over unchanged.
    EXPECT_EQ(getNumber(r.get(), u"curlen", curlen), 1);
    EXPECT_EQ(curlen, 0);
    const std::u16string* kept;
    ASSERT_EQ(getText(r.get(), u"public", kept), 1);
    EXPECT_EQ(*kept, u"1");
}

TEST(Import, ChecksSpaceForTheDescriptorOnThePhone) {
    TempFolder dir;
    SaveContext c = contextIn(dir);
    c.storageIsCard = 1;
    int64_t asked = -1;
    // Notes the amount asked for and returns a negative value, which means there is not enough
    // room. The amount is the length of the descriptor text, not the 2048 of the movie.
    c.checkSpace = [&](int64_t needed) { return asked = needed, -1; };
    writeText(dir / "d.xml", kDescriptor);
    ImportStatus status;
    EXPECT_EQ(importDescriptor(dir / "d.xml", c, &status), "");
    EXPECT_EQ(status, kImportNoSpace);
    EXPECT_EQ(asked, int64_t(std::strlen(kDescriptor)));
    // The import switches the context from the card to the phone and leaves it so, even when it
    // fails.
    EXPECT_EQ(c.storageIsCard, 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"d.xml"});
}

TEST(Import, RefusesBadDescriptorsWithoutWritingAnything) {
    TempFolder dir;
    SaveContext c = contextIn(dir);
    struct Case {
        const char* text;
        ImportStatus status;
    } cases[] = {
        {"<html><title>x</title></html>", kImportNotDescriptor},
        {"<animation><size>3</size></animation>", kImportNoTitle},
        {"", kImportNotDescriptor},
    };
    for (const Case& k : cases) {
        writeText(dir / "d.xml", k.text);
        // Starts out as success, so a refusal that forgets to set the status is noticed. The first
        // case has a title but the wrong root element, which shows that the root is checked before
        // the title.
        ImportStatus status = kImportDone;
        EXPECT_EQ(importDescriptor(dir / "d.xml", c, &status), "") << k.text;
        EXPECT_EQ(status, k.status) << k.text;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"d.xml"});
    }
    ImportStatus status;
    EXPECT_EQ(importDescriptor(dir / "missing.xml", c, &status), "");
    EXPECT_EQ(status, kImportUnreadable);
    EXPECT_EQ(importDescriptor(dir.path(), c, &status), "");
    EXPECT_EQ(status, kImportUnreadable);
}

TEST(Import, AHostileTitleStaysInTheSaveFolder) {
    TempFolder dir;
    mkdir((dir / "save").c_str(), 0755);
    SaveContext c = contextIn(dir);
    // The save folder lies inside the test's folder, so a file that climbed out of it would appear
    // next to d.xml and spoil the list below.
    c.savePath = dir / "save/";
    writeText(dir / "d.xml", "<animation><title>../escaped</title><size>1</size></animation>");
    std::string name = importDescriptor(dir / "d.xml", c);
    EXPECT_EQ(name, dir / "save/.._escaped.kwa");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d.xml", "save"}));
}

}  // namespace
