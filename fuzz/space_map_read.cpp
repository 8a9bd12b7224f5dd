// A space map as another process or a damaged /tmp may have left it: read
// into space records, written back as the store writes it, and that text
// read again, which must parse and give as many spaces.

#include <cstdint>
#include <cstdlib>
#include <libxml/parser.h>
#include <string>

#include "space-list/space_int_xml.h"
#include "space-list/space_map_read.h"
#include "kest_space.h"

namespace {

int Read(const char *data, size_t size, SPACE_INFO **list)
{
    xmlDoc *doc = xmlReadMemory(data, static_cast<int>(size), "space_mapping.xml", nullptr,
                                kest::storage::kSpaceMapParseOptions);
    if (doc == nullptr) {
        return -2;
    }
    int count = kest::storage::ReadSpaceMap(doc, "space_mapping.xml", list);
    xmlFreeDoc(doc);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    SPACE_INFO *list = nullptr;
    int count = Read(reinterpret_cast<const char *>(data), size, &list);
    if (count >= 0) {
        std::string text = kest::storage::xml::MapText(list, false);
        SPACE_INFO *again = nullptr;
        if (Read(text.data(), text.size(), &again) != count) {
            abort();
        }
        KESTSpaceInfoFree(again);
    }
    KESTSpaceInfoFree(list);
    return 0;
}
