// The stand-in program for the appliance's /usr/bin/cksum (standin_cksum.h).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_cksum.h"

namespace {

// Reads to the end of input in chunks, so the size of a file does not matter to memory. Both
// results are set even when a read fails; the caller must go by the return value, and errno then
// still holds the error of read.
template <typename Crc>
bool Sum(int fd, uint32_t &crc, unsigned long long &bytes)
{
    Crc sum;
    char chunk[65536];
    ssize_t got;
    bytes = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        sum.Update(chunk, static_cast<size_t>(got));
        bytes += static_cast<unsigned long long>(got);
    }
    crc = sum.Value();
    return got == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> call(argv, argv + argc);
    kest::test::RecordStandInCall(call);

    bool ethernet = false;
    int first = 1;
    if (first < argc && strcmp(argv[first], "-o3") == 0) {
        ethernet = true;
        first += 1;
    } else if (first + 1 < argc && strcmp(argv[first], "-o") == 0 &&
               strcmp(argv[first + 1], "3") == 0) {
        ethernet = true;
        first += 2;
    }
    // Anything else that starts with a dash, such as "-o 1", ends in the usage message. A lone "-"
    // passes and is opened as a file of that name.
    if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
        fprintf(stderr, "usage: cksum [-o 3] [file ...]\n");
        return 1;
    }
    // Both instantiations have the same signature, so one function pointer serves the loop below
    // for either CRC.
    auto sum = ethernet ? Sum<kest::test::Crc32> : Sum<kest::test::PosixCksum>;
    int status = 0;
    uint32_t crc = 0;
    unsigned long long bytes = 0;
    if (first == argc) {
        if (!sum(STDIN_FILENO, crc, bytes)) {
            fprintf(stderr, "cksum: -: %s\n", strerror(errno));
            return 1;
        }
        printf("%u %llu\n", crc, bytes);
        return 0;
    }
    for (int i = first; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        bool ok = fd >= 0 && sum(fd, crc, bytes);
        // Saved before close, which may overwrite errno.
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (!ok) {
            fprintf(stderr, "cksum: %s: %s\n", argv[i], strerror(error));
            status = 1;
            // A file that fails does not stop the ones after it; only the exit status remembers
            // it.
            continue;
        }
        printf("%u %llu %s\n", crc, bytes, argv[i]);
    }
    return status;
}
