#include <cerrno>
#include <cstdio>
#include <string>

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
    state = ReaderState{};
    FILE *file = szFile != nullptr ? fopen(szFile, szMode != nullptr ? szMode : "r") : nullptr;
    if (file == nullptr) {
        state.failed = szFile == nullptr || errno != ENOENT;
        return;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && static_cast<long>(text.size()) <= kTextMax) {
        text.append(chunk, got);
    }
    state.failed = ferror(file) != 0 || static_cast<long>(text.size()) > kTextMax;
    fclose(file);
    ExportsReader reader;
    if (!reader.Parse(text)) {
        state.failed = true;
    }
    state.entries = reader.Entries();
}
