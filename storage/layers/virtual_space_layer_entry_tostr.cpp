/*
 * Builds the entry text that KESTVirtualSpaceLayerEntryParse reads, in a fixed order: SPACE, the
 * layers in table order, then REFERENCE. Names outside these are left out. The caller frees the
 * text; null means an empty hash or no memory.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_vspace.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

char *KESTVirtualSpaceLayerEntryToStr(const QLIBSZHASH *pHash)
{
    if (QLIBCSzHashCount(pHash) == 0) {
        return nullptr;
    }
    std::string entry;
    // Every item after SPACE begins with its comma, SPACE present or not.
    auto add = [&entry](const char *name, const char *value) {
        // Without SPACE the text begins with a comma, which the parser passes over as an empty
        // piece.
        entry += std::string(",") + name + ":" + value;
    };
    if (const char *space = QLIBCSzHashGetValue(pHash, VSPACE_KEY_SPACE)) {
        entry = std::string(VSPACE_KEY_SPACE) + ":" + space;
    }
    for (int i = 0, count = vspace::RowCount(); i < count; ++i) {
        if (const char *value = vspace::ValueOf(pHash, vspace::Row(i))) {
            add(vspace::Row(i).szName, value);
        }
    }
    if (const char *reference = QLIBCSzHashGetValue(pHash, VSPACE_KEY_REFERENCE)) {
        add(VSPACE_KEY_REFERENCE, reference);
    }
    char *text = static_cast<char *>(malloc(entry.size() + 1));
    if (text == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to malloc, err=%m");
        return nullptr;
    }
    memcpy(text, entry.c_str(), entry.size() + 1);
    return text;
}
