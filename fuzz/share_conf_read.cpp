// An smb.conf or a share right map edited by hand: read section by section
// as the share database is built from it, each share turned into a record,
// packed, unpacked and written back as a section; and cut into its sections
// as a share change keeps them, which must give back every byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "share-db/share_conf_reader.h"
#include "share-db/share_from_section.h"
#include "share-db/share_section_write.h"
#include "kest_share.h"
#include "qlib_file.h"

namespace {

// The user lists as written: the account databases are the appliance's.
int AsWritten(const char *list, std::string &cleaned)
{
    cleaned = list;
    return 0;
}

void RoundTrip(FILE *sink, const char *name, const QLIBSZHASH *section)
{
    KESTSHARE *share = kest::shares::share::RecordFromSection(name, section, AsWritten,
                                                              /*usbVolumes=*/false);
    if (share == nullptr) {
        return;
    }
    void *value = KESTShareDBPack(share);
    KESTSHARE *back = nullptr;
    if (value != nullptr && KESTShareDBUnPack(value, share->cbRecord + 4, &back) == 0) {
        kest::shares::share::WriteShareSection(sink, *back);
    }
    KESTShareFree(back);
    free(value);
    KESTShareFree(share);
}

// The map's sections as KESTShareMapGet reads them.
void ReadAsMap(FILE *sink, const std::string &file)
{
    PQLIBSZLIST names = QLIBCSzListAlloc(512);
    if (names == nullptr || QLIBCFileEnumSection(file.c_str(), &names) < 0) {
        QLIBCSzListFree(names);
        return;
    }
    for (int i = 0; i < QLIBCSzListCount(names); ++i) {
        PQLIBSZHASH section = QLIBCSzHashAlloc(1024);
        if (section != nullptr &&
            QLIBCFileGetSection(file.c_str(), QLIBCSzListItem(names, i), &section) > 0) {
            const char *display = QLIBCSzHashGetValue(section, "display name");
            if (display != nullptr) {
                std::string name(display);
                RoundTrip(sink, name.c_str(), section);
            }
        }
        QLIBCSzHashFree(section);
    }
    QLIBCSzListFree(names);
}

// The cut sections joined again are the file.
void SplitAndJoin(const std::string &file, const uint8_t *data, size_t size)
{
    FILE *stream = fopen(file.c_str(), "r");
    if (stream == nullptr) {
        return;
    }
    kest::shares::share::RawShareConf conf;
    if (kest::shares::share::SplitShareConf(stream, conf) == 0) {
        std::string joined = conf.preamble;
        for (const auto &section : conf.sections) {
            if (section.text.empty() || section.text[0] != '[') {
                abort();
            }
            joined += section.text;
        }
        if (joined != std::string(reinterpret_cast<const char *>(data), size)) {
            abort();
        }
    }
    fclose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("smb.conf", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr && write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string file = "/proc/self/fd/" + std::to_string(fd);
        FILE *stream = fopen(file.c_str(), "r");
        if (stream != nullptr) {
            kest::shares::share::ReadShareConf(
                stream,
                [sink](const char *name, int type, const QLIBSZLIST *list, const QLIBSZHASH *hash) {
                    if (type == KEST_SHARE_SECTION_RESERVED) {
                        kest::shares::share::WriteReservedSection(sink, *list);
                    } else {
                        RoundTrip(sink, name, hash);
                    }
                });
            fclose(stream);
        }
        ReadAsMap(sink, file);
        SplitAndJoin(file, data, size);
    }
    if (sink != nullptr) {
        fclose(sink);
    }
    close(fd);
    return 0;
}
