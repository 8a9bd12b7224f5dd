#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cksum_fields.h"
#include "cksum_output.h"
#include "commands/command.h"
#include "file_io.h"
#include "file_trust.h"
#include "owned_ptr.h"
#include "path_parts.h"
#include "unique_fd.h"
#include "updt_cksum_list.h"

using namespace updt::cksum;

namespace {

// A listed name stays below the listed directory and is an ordinary word.
bool IsSafeName(const std::string &name)
{
    if (name.empty() || name[0] == '/') {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Writes what cksum prints for the file into the output: devices and FIFOs
// have no contents to sum and a link counts its target's length. Nothing of
// the name reaches a shell.
bool WriteCommandOutput(int fd, const std::string &path, const struct stat &st)
{
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISLNK(st.st_mode)) {
        std::string text = "0 " + std::to_string(S_ISLNK(st.st_mode) ? st.st_size : 0) + "\n";
        return kest::core::WriteAll(fd, text);
    }
    return kest::updater::Run({KEST_CKSUM_PROGRAM, "-o", "3", path}, fd).Succeeded();
}

int VerifyFile(const std::string &directory, const DataLine &line)
{
    if (!IsSafeName(line.name)) {
        return KEST_CKSUM_ERR_MISMATCH;
    }
    std::string path = kest::base::PathJoin(directory, line.name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return KEST_CKSUM_ERR_LSTAT;
    }
    // A fixed name in /tmp: root's own file there is emptied, anything else
    // is exchanged out for a fresh one, and what the command printed is read
    // back through the same descriptor.
    kest::base::UniqueFd output(
        kest::core::OpenSharedWrite(KEST_CKSUM_OUTPUT, O_RDWR | O_TRUNC, 0644));
    if (!output.Valid() || !WriteCommandOutput(output.Get(), path, st)) {
        return KEST_CKSUM_ERR_COMMAND;
    }
    long long offset = Number(line.offset);
    int sample = 0;
    int size = 0;
    int rc = KESTCksumSampleGet(path.c_str(), &offset, &sample, &size);
    if (rc != 0) {
        return rc;
    }
    if (Number(line.sample) != sample || Number(line.size) != size) {
        return KEST_CKSUM_ERR_MISMATCH;
    }
    return CheckOutputAt(output.Get(), line.crc.c_str(), line.size.c_str());
}

// A trailer holds when its three sums equal those of the lines before it and
// at least one line was verified; strictness does not matter once one is read.
int CheckTrailer(const char *line, const Sums &sums, bool verified)
{
    if (!IsTrailer(line)) {
        return KEST_CKSUM_ERR_MISMATCH;
    }
    const char *cursor = line + 1;
    std::string word, size, offset, sample;
    NextField(cursor, kNumberField, word);
    if (!NextField(cursor, kNumberField, size) || !NextField(cursor, kNumberField, offset) ||
        !NextField(cursor, kNumberField, sample)) {
        return KEST_CKSUM_ERR_MISMATCH;
    }
    bool equal = strtoll(size.c_str(), nullptr, 10) == sums.size &&
                 strtoll(offset.c_str(), nullptr, 10) == sums.offset &&
                 strtoll(sample.c_str(), nullptr, 10) == sums.sample;
    return equal && verified ? 0 : KEST_CKSUM_ERR_MISMATCH;
}

}  // namespace

int KESTCksumVerifyList(const char *directory, int strict)
{
    if (directory == nullptr || directory[0] == '\0') {
        return KEST_CKSUM_ERR_NO_DIRECTORY;
    }
    std::string listPath = kest::base::PathJoin(directory, KEST_CKSUM_LIST_NAME);
    kest::base::UniqueFile list(fopen(listPath.c_str(), "r"));
    if (!list) {
        return KEST_CKSUM_ERR_OPEN;
    }
    Sums sums;
    bool verified = false;
    char line[kLineBuffer];
    while (fgets(line, sizeof line, list.get()) != nullptr) {
        if (line[0] == '\n') {
            return KEST_CKSUM_ERR_MISMATCH;
        }
        if (line[0] == '#') {
            return CheckTrailer(line, sums, verified);
        }
        DataLine fields;
        if (!ParseDataLine(line, fields)) {
            return KEST_CKSUM_ERR_MISMATCH;
        }
        int rc = VerifyFile(directory, fields);
        if (rc != 0) {
            return rc;
        }
        verified = true;
        // A last line without its newline is verified but not summed.
        if (feof(list.get()) || ferror(list.get())) {
            break;
        }
        sums.size += Number(fields.size);
        sums.offset += Number(fields.offset);
        sums.sample += Number(fields.sample);
    }
    return strict == 0 && verified ? 0 : KEST_CKSUM_ERR_MISMATCH;
}
