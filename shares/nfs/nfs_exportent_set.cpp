#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "kest_nfs.h"
#include "nfs_exports_reader.h"

namespace {
// Far beyond any exports file; a larger one is not read into memory.
constexpr long kTextMax = 16l << 20;
}  // namespace

void KESTNFSExportentSet(const char *szFile, const char *szMode)
{
    using namespace kest::shares::nfs;
    ReaderState &state = State();
    state.Reset();
    FILE *file = szFile != nullptr ? fopen(szFile, szMode != nullptr ? szMode : "r") : nullptr;
    if (file == nullptr) {
        state.failed = szFile == nullptr || errno != ENOENT;
        return;
    }
    std::string &text = state.text;
    // In as few reads as its size allows: a large read goes straight into
    // the text.
    struct stat st;
    size_t chunk = 4096;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < kTextMax) {
        chunk = std::max(chunk, static_cast<size_t>(st.st_size) + 1);
    }
    while (static_cast<long>(text.size()) <= kTextMax) {
        const size_t had = text.size();
        text.resize(had + chunk);
        const size_t got = fread(&text[had], 1, chunk, file);
        text.resize(had + got);
        if (got == 0) {
            break;
        }
        chunk = 4096;
    }
    state.failed = ferror(file) != 0 || static_cast<long>(text.size()) > kTextMax;
    fclose(file);
    // The lines are read as the entries are asked for.
    state.reader = ExportsReader(text);
}
