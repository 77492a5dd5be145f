// The stored object record: built from an object's primitive properties, kept in a file per
// movie between runs, and read back only when every byte of it checks out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/script/actions_services.h"
#include "engine/script/object.h"
#include "engine/script/property_set.h"
#include "host/object_records.h"
#include "tests/support/action_builder.h"
#include "tests/support/player_fixture.h"

namespace {

using fixture::Bytes;

// Checks that a script object's primitive properties survive from one run of a movie to the next
// through a record file, and that damaged records are ignored. Each MovieRun builds a player for
// the same small movie and points its host at a record folder and key. Script extension functions
// then save or load, so the whole path from interpreter to disk is used. Further checks call the
// key and file functions directly.
Bytes smallMovie() {
    fixture::ActionBuilder frame;
    frame.pushString("a movie that keeps a record").setVariable("title");
    return fixture::movieWithActions({frame});
}

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/zintra-records-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// The key has 40 characters, the length recordKeyFor returns, and the record is stored under the
// key followed by ".record".
const std::string kKey(40, 'a');

// One run of the movie with its records in a folder.
struct MovieRun {
    fixture::MoviePlayer player{smallMovie()};
    ActionInterpreter& context() { return player->script; }
    explicit MovieRun(const std::string& folder) {
        player.host.recordFolder = folder;
        player.host.recordKey = kKey;
    }
    AsValue call(const char* name, std::vector<AsValue> args) {
        AsValue result;
        EXPECT_TRUE(callExtensionFunction(context(), context().root, name, int(args.size()), args.data(), result));
        return result;
    }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ObjectRecords, SavedInOneRunAndLoadedInTheNext) {
    TempFolder folder;
    const std::string records = folder.path + "/zintra/records";
    {
        // The first run lives in its own block and is gone before the second starts, so the values
        // loaded later can only have come from the file.
        MovieRun first(records);
        AsObject* object = newPlainObject(first.context().objects);
        ASSERT_NE(object, nullptr);
        // The test keeps its own reference while the object passes through the call, and gives it
        // up while the interpreter that made the object still exists.
        retain(object);
        setOwnProperty(first.context().objects, object, "s", makeStringOwned(copyText("hi")));
        setOwnProperty(first.context().objects, object, "n", makeInteger(7));
        AsObject* nested = newPlainObject(first.context().objects);
        setOwnProperty(first.context().objects, object, "o", makeObjectValue(kTagPlainObject, nested));
        AsValue r = first.call("__FMSaveObject", {makeObjectValue(kTagPlainObject, object)});
        EXPECT_EQ(r.tag, uint32_t(kTagUndefined));
        release(first.context().objects, object);
    }
    // Count 2, then n (key 'N') before s (key 'S'); the nested object is left out.
    const std::string expected("\x02\0\0\0n\0\xfa\0\0\0\x07\0\0\0s\0\xf9\0\0\0hi\0", 23);
    // The layout is a four-byte count, low byte first, then for each entry a name ending in NUL, a
    // four-byte tag, and either a four-byte number or a text ending in NUL. That makes 4 + (2 + 4
    // + 4) + (2 + 4 + 3) = 23 bytes. The length is passed explicitly because the bytes contain
    // zeros.
    EXPECT_EQ(fileBytes(records + "/" + kKey + ".record"), expected);
    struct stat st {};
    ASSERT_EQ(stat(records.c_str(), &st), 0);
    // The mask leaves the permission bits; saving must have created the folder with access for its
    // owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    MovieRun second(records);
    AsValue loaded = second.call("__FMLoadObject", {});
    ASSERT_EQ(loaded.tag, uint32_t(kTagPlainObject));
    PropertyNode* n = findOwn(loaded.object, "n");
    PropertyNode* s = findOwn(loaded.object, "s");
    ASSERT_TRUE(n && s);
    EXPECT_EQ(n->value.tag, uint32_t(kTagInteger));
    EXPECT_EQ(n->value.number, 7);
    ASSERT_EQ(s->value.tag, uint32_t(kTagString));
    EXPECT_STREQ(s->value.text, "hi");
    EXPECT_EQ(findOwn(loaded.object, "o"), nullptr);
    // The test has taken no reference to the loaded object yet, so it takes one first; a release
    // alone would drop a reference it never held.
    retain(loaded.object);
    release(second.context().objects, loaded.object);
}

TEST(ObjectRecords, PlantedRecordsLoadNothingAndStayInPlace) {
    // Each length is spelled out since the data contains zeros. In the huge count, 0x7FFFFFFF, the
    // literal is split before the name because the letter a would otherwise be read as another hex
    // digit of the escape.
    const std::string cases[] = {
        std::string("\x01\0\0\0o\0\x40\0\0\0\x10\x20\x30\x40", 14),        // an object tag
        std::string("\x01\0\0\0f\0\x0d\0\0\0\x10\x20\x30\x40", 14),        // a function tag
        std::string("\xff\xff\xff\x7f" "a\0\xfa\0\0\0\1\0\0\0", 14),       // a huge count
        std::string("\x02\0\0\0a\0\xfa\0\0\0\1\0\0\0b\0\xfa\0", 19),       // cut off
        std::string("\x01\0\0\0s\0\xf9\0\0\0no end", 16),                  // a text without NUL
        std::string("\x01\0\0\0\0\xfa\0\0\0\1\0\0\0", 13),                 // an empty name
        std::string("\x01\0\0", 3),
        std::string("\0\0\0\0", 4),                                          // no entries
    };
    for (const std::string& planted : cases) {
        TempFolder folder;
        const std::string path = folder.path + "/" + kKey + ".record";
        {
            std::ofstream out(path, std::ios::binary);
            out << planted;
        }
        MovieRun run(folder.path);
        AsValue r = run.call("__FMLoadObject", {});
        EXPECT_EQ(r.tag, uint32_t(kTagUndefined)) << planted.size();
        // Refusing a record must neither delete nor rewrite it, so the file is compared byte for
        // byte afterwards.
        EXPECT_EQ(fileBytes(path), planted);
    }
}

TEST(ObjectRecords, RecordNamesAreDigestsOnly) {
    const uint8_t image[] = {'K', 'W', 'A', 5};
    const std::string digest = recordKeyFor("", image, sizeof image);
    EXPECT_EQ(digest.size(), 40u);
    // A supplied name that is not a 40-digit hex key is ignored and the digest of the image is
    // used, so the path never becomes part of a file name.
    EXPECT_EQ(recordKeyFor("../../etc/passwd", image, sizeof image), digest);
    // A name that already has the right form is kept, but in lower case, so both spellings lead to
    // the same record.
    EXPECT_EQ(recordKeyFor(std::string(40, 'B'), image, sizeof image), std::string(40, 'b'));
    TempFolder folder;
    // The file functions check the key themselves and do not rely on the caller having used
    // recordKeyFor.
    EXPECT_FALSE(storeRecordFile(folder.path, "../escape", image, sizeof image));
    int32_t length = 0;
    EXPECT_EQ(loadRecordFile(folder.path, "../escape", &length), nullptr);
}

}  // namespace
