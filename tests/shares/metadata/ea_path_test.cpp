// Where the metadata of a path lives: stream files, per-file folders,
// sidecars and the hidden folder names.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

#include "kest_ea.h"
#include "qlib_err.h"
#include "qlib_szlist.h"

namespace {

// Checks, as plain text, where the metadata of a path belongs; the cases compare returned strings
// and error codes and create no files. The small wrappers call the library with a full-size buffer
// and fold both outcomes into one string, the path or the error code in angle brackets, so a table
// can expect either. Cases about exact buffer sizes call the library directly with small arrays.
// The last test turns to hidden folder names and the list that collects them.
std::string Path(int type, const std::string &path, const char *stream = KEST_EA_STREAM)
{
    char out[KEST_EA_PATH_MAX];
    if (EAPath(type, path.c_str(), stream, out, sizeof out) != 0) {
        return "<" + std::to_string(QLIBCErrGet()) + ">";
    }
    return out;
}

// Failure becomes a fixed marker here, because the tests look at errno after EADirPath and not at
// the library's own code.
std::string Dir(int type, const std::string &path)
{
    char out[KEST_EA_PATH_MAX];
    return EADirPath(type, path.c_str(), out, sizeof out) == 0 ? out : "<failed>";
}

std::string Sidecar(const std::string &path)
{
    char out[KEST_EA_PATH_MAX];
    return EAADPath(path.c_str(), out, sizeof out) == 0 ? out
                                                        : "<" + std::to_string(QLIBCErrGet()) + ">";
}

std::string Name(size_t n)
{
    return std::string(n, 'n');
}

}  // namespace

TEST(EAPath, PlacesEachLayoutBesideThePath)
{
    // Type 1 joins name and stream with "@" into one file inside "@eaDir"; type 0 makes the name a
    // folder and the stream a file in it. A trailing slash is dropped first, and a bare name gives
    // a relative result.
    const struct {
        int type;
        const char *path;
        const char *stream;
        const char *expected;
    } cases[] = {
        {1, "/volume1/share/a.txt", "KestEAStream", "/volume1/share/@eaDir/a.txt@KestEAStream"},
        {0, "/volume1/share/a.txt", "KEST:Resource", "/volume1/share/@eaDir/a.txt/KEST:Resource"},
        {1, "/volume1/share/dir/", "KestResource", "/volume1/share/@eaDir/dir@KestResource"},
        {1, "a.txt", "KestEAStream", "@eaDir/a.txt@KestEAStream"},
        {0, "a.txt", "KEST:Resource", "@eaDir/a.txt/KEST:Resource"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Path(c.type, c.path, c.stream), c.expected);
    }
    // For type 1 the folder is the "@eaDir" shared by the neighbours, for type 0 the file's own
    // folder inside it.
    EXPECT_EQ(Dir(1, "/volume1/share/a.txt"), "/volume1/share/@eaDir");
    EXPECT_EQ(Dir(0, "/volume1/share/a.txt/"), "/volume1/share/@eaDir/a.txt");
    EXPECT_EQ(Dir(1, "a.txt"), "@eaDir");
}

TEST(EAPath, ShortensLongNamesOfStreamFilesToTheLimit)
{
    // The character is the alphabet's at the sum of the bytes from index 241
    // on, modulo 60.
    const std::string a(300, 'a');
    // The limit is 242 bytes because "@KestEAStream" adds 13, which makes 255, the usual longest
    // file name. A dot within the last 6 bytes keeps the extension: 236 bytes, the character "7"
    // and ".jpeg" are 242 again. Without one, 241 bytes and the character remain.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {a.substr(0, 242), a.substr(0, 242)},
        {a.substr(0, 243), a.substr(0, 241) + "e"},                 // 2 x 97 = 194: 14
        {a.substr(0, 295) + ".jpeg", a.substr(0, 236) + "7.jpeg"},  // 5706: 6
        {a.substr(0, 247) + ".ab", a.substr(0, 238) + "].ab"},      // 823: 43
        {a.substr(0, 292) + ".longext",
         a.substr(0, 241) + "3"},  // the dot is not in the last 6 bytes
        {a.substr(0, 240) + "\xff\xfe\xfd",
         a.substr(0, 240) + "\xffr"},  // bytes count unsigned: 507
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.size());
        // Guards the table itself: a mistyped expectation of the wrong length stops here before it
        // is compared.
        ASSERT_EQ(c.expected.size(), c.name.size() > 242 ? 242u : c.name.size());
        EXPECT_EQ(Path(1, "/volume1/s/" + c.name),
                  "/volume1/s/@eaDir/" + c.expected + "@KestEAStream");
        EXPECT_EQ(Path(1, "/volume1/s/" + c.name + "/"), Path(1, "/volume1/s/" + c.name));
        // The per-file folder keeps the whole name.
        EXPECT_EQ(Path(0, "/volume1/s/" + c.name, "x"), "/volume1/s/@eaDir/" + c.name + "/x");
    }
}

TEST(EAPath, RefusesWhatDoesNotFitAndMissingArguments)
{
    // The unshortened result and its NUL must fit the buffer and 4096 bytes.
    std::string path;
    // Steps of 100 bytes bring the path to 4000, and the last name fills it to 4075. "/@eaDir" and
    // "@" add 8 and the stream name 12, so the result has 4095 bytes and its NUL is the 4096th.
    while (path.size() + 100 <= 4096 - 9 - 12) {
        path += "/" + std::string(99, 'p');
    }
    path += "/" + std::string(4096 - 9 - 12 - path.size() - 1, 'f');
    EXPECT_EQ(Path(1, path).size(), path.size() + 8 + 12);
    errno = 0;
    EXPECT_EQ(Path(1, path + "p"), "<" + std::to_string(QLIB_ERR_PATH_TOO_LONG) + ">");
    EXPECT_EQ(errno, ENAMETOOLONG);
    char small[40];
    // With nine letters the result is 40 bytes and the NUL no longer fits; with eight it is 39 and
    // fills the buffer exactly.
    EXPECT_EQ(EAPath(1, "/volume1/s/abcdefghi", "KestEAStream", small, sizeof small), -1);
    ASSERT_EQ(EAPath(1, "/volume1/s/abcdefgh", "KestEAStream", small, sizeof small), 0);
    EXPECT_STREQ(small, "/volume1/s/@eaDir/abcdefgh@KestEAStream");
    // The same edge for the folder: 18 bytes up to the name, then 22 letters are one too many and
    // 21 fit.
    EXPECT_EQ(EADirPath(0, "/volume1/s/abcdefghijklmnopqrstuv", small, sizeof small), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    ASSERT_EQ(EADirPath(0, "/volume1/s/abcdefghijklmnopqrstu", small, sizeof small), 0);
    EXPECT_STREQ(small, "/volume1/s/@eaDir/abcdefghijklmnopqrstu");
    // Empty and null paths are refused alike, but the two functions report it differently: EAPath
    // through the library's code, EADirPath through errno.
    for (const char *bad : {"", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(EAPath(1, bad, "KestEAStream", small, sizeof small), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        errno = 0;
        EXPECT_EQ(EADirPath(1, bad, small, sizeof small), -1);
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(EAPath(1, "/volume1/s/a", nullptr, small, sizeof small), -1);
}

TEST(EAPath, SidecarsSitBesideTheFile)
{
    // "._" adds 2 bytes, so a name of 253 reaches 255 and is the longest accepted; 254 is refused,
    // not shortened as stream files are.
    const std::string at253 = Name(253);
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/volumeUSB1/usbshare/a.txt", "/volumeUSB1/usbshare/._a.txt"},
        {"/volumeUSB1/usbshare/dir/", "/volumeUSB1/usbshare/._dir"},
        {"/f", "/._f"},
        {"a.txt", "._a.txt"},
        {"/volumeUSB1/usbshare/" + at253, "/volumeUSB1/usbshare/._" + at253},
        {"/volumeUSB1/usbshare/" + Name(254), "<" + std::to_string(QLIB_ERR_PATH_TOO_LONG) + ">"},
        {"/volumeUSB1/usbshare/" + Name(254) + "/",
         "<" + std::to_string(QLIB_ERR_PATH_TOO_LONG) + ">"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Sidecar(c.path), c.expected);
    }
    char small[12];
    // "/v/._abcdefg" is 12 bytes and leaves no room for the NUL; one letter less fits exactly.
    EXPECT_EQ(EAADPath("/v/abcdefg", small, sizeof small), -1) << "a cut result is no sidecar path";
    ASSERT_EQ(EAADPath("/v/abcdef", small, sizeof small), 0);
    EXPECT_STREQ(small, "/v/._abcdef");

    char out[KEST_EA_PATH_MAX];
    // This kind puts "._" before the whole path, not before the last name, and the stream name
    // does not show in the result.
    ASSERT_EQ(
        EAPathByKind(1, "/volume1/s/a/", "KestEAStream", out, sizeof out, KEST_EA_KIND_DOUBLE), 0);
    EXPECT_STREQ(out, "._/volume1/s/a");
    ASSERT_EQ(EAPathByKind(1, "/volume1/s/a", "KestEAStream", out, sizeof out, KEST_EA_KIND_EADIR),
              0);
    EXPECT_STREQ(out, "/volume1/s/@eaDir/a@KestEAStream");
    // Each row breaks one rule: type 0 has no form of the double kind, 2 is not a known kind, and
    // a buffer of size 0 holds nothing.
    const struct {
        int type;
        int kind;
        int size;
    } refused[] = {{0, KEST_EA_KIND_DOUBLE, 64}, {1, 2, 64}, {1, KEST_EA_KIND_DOUBLE, 0}};
    for (const auto &r : refused) {
        EXPECT_EQ(EAPathByKind(r.type, "/volume1/s/a", "S", out, r.size, r.kind), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // "._/v/a" needs 6 bytes and the NUL, so 7 is the smallest buffer that takes it.
    char exact[7];
    EXPECT_EQ(EAPathByKind(1, "/v/ab", "S", exact, sizeof exact, KEST_EA_KIND_DOUBLE), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(EAPathByKind(1, "/v/a", "S", exact, sizeof exact, KEST_EA_KIND_DOUBLE), 0);
    EXPECT_STREQ(exact, "._/v/a");
}

TEST(EAHiddenNames, OnlyTheWholeNameInAnyCaseIsHidden)
{
    // The last component alone decides, after a trailing slash is dropped: "/volume1/@tmp/x" is
    // not hidden although a folder above it is.
    const struct {
        const char *name;
        int hidden;
    } cases[] = {
        {"@eaDir", 1},
        {"@EADIR", 1},
        {"@tmp", 1},
        {"@TmP", 1},
        {".@tmp", 0},
        {"@eaDir2", 0},
        {"eaDir", 0},
        {"@", 0},
        {"/volume1/s/@eaDir", 1},
        {"/volume1/s/@eaDir/", 1},
        {"/volume1/@tmp/x", 0},
        {"/volume1/s/.@tmp", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EAIsHiddenDir(c.name), c.hidden);
    }
    // The root has no last component to judge, so the answer is an error and not "not hidden".
    EXPECT_EQ(EAIsHiddenDir("/"), -1);
    EXPECT_EQ(EAIsHiddenDir(nullptr), -1);
    EXPECT_EQ(EAIsHiddenName("x/@eaDir"), 0) << "a name that begins otherwise is not looked at";
    EXPECT_EQ(EAIsHiddenName("@eadir"), 1);
    EXPECT_EQ(EAIsHiddenName(nullptr), -1);

    // The names are appended, so an entry already in the list stays first and the count becomes 3.
    PQLIBSZLIST list = QLIBCSzListAlloc(0);
    ASSERT_EQ(QLIBCSzListPush(&list, "first"), 0);
    ASSERT_EQ(EAHiddenDirListGet(&list), 0);
    ASSERT_EQ(QLIBCSzListCount(list), 3);
    EXPECT_STREQ(QLIBCSzListItem(list, 1), "@eaDir");
    EXPECT_STREQ(QLIBCSzListItem(list, 2), "@tmp");
    QLIBCSzListFree(list);
    PQLIBSZLIST none = nullptr;
    EXPECT_EQ(EAHiddenDirListGet(&none), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}
