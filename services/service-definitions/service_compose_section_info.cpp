/*
 * Makes a deep copy of a section template and puts it at the head of the caller's list. Texts are
 * copied into the new section's own arrays and both port lists are cloned node by node, so the
 * template and the copy share no port nodes. The section is linked in only when it is complete, so
 * a failure leaves the caller's list as it was.
 */
#include <cstdio>
#include <cstdlib>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// A copy of the list in its own order, or null (QLIB_ERR_OUT_OF_MEMORY) with
// nothing left behind.
KEST_SERVICE_CONF_PORT *CopyPorts(const KEST_SERVICE_CONF_PORT *source, bool *failed)
{
    KEST_SERVICE_CONF_PORT *head = nullptr;
    // Points at the link the next node goes into, first head and then each node's next. This keeps
    // the source order and needs no special case for the first node.
    KEST_SERVICE_CONF_PORT **tail = &head;
    for (; source != nullptr; source = source->next) {
        auto *node =
            static_cast<KEST_SERVICE_CONF_PORT *>(calloc(1, sizeof(KEST_SERVICE_CONF_PORT)));
        if (node == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate for service, kesterr=" QLIB_ERR_FMT,
                     QLIB_ERR_ARGS);
            // The nodes come zeroed from calloc, so the partial list already ends in null and can
            // be freed as it stands.
            KESTServiceConfPortListFree(head);
            *failed = true;
            // Null is also the result for an empty source, so callers must go by the flag and not
            // by the pointer.
            return nullptr;
        }
        node->kind = source->kind;
        node->is_range = source->is_range;
        node->protocol = source->protocol;
        node->begin = source->begin;
        node->end = source->end;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

// Both arrays must have the same N, so fields of different sizes do not compile and a terminated
// text is never cut.
template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N])
{
    snprintf(to, N, "%s", from);
}

}  // namespace

int KESTServiceComposeSectionInfo(const KEST_SERVICE_CONF_SECTION *pTemplate,
                                  KEST_SERVICE_CONF_SECTION **ppList)
{
    if (pTemplate == nullptr || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *section =
        static_cast<KEST_SERVICE_CONF_SECTION *>(calloc(1, sizeof(KEST_SERVICE_CONF_SECTION)));
    if (section == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate KEST_SERVICE_CONF_SECTION! " QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    CopyText(section->id, pTemplate->id);
    CopyText(section->title_key_section, pTemplate->title_key_section);
    CopyText(section->title_key_name, pTemplate->title_key_name);
    CopyText(section->title, pTemplate->title);
    CopyText(section->desc_key_section, pTemplate->desc_key_section);
    CopyText(section->desc_key_name, pTemplate->desc_key_name);
    CopyText(section->desc, pTemplate->desc);
    section->port_forward = pTemplate->port_forward;
    bool failed = false;
    section->src_ports = CopyPorts(pTemplate->src_ports, &failed);
    if (!failed) {
        section->dst_ports = CopyPorts(pTemplate->dst_ports, &failed);
    }
    if (failed) {
        // The link to *ppList is made last, so next is still null here and the caller's sections
        // cannot be freed along with this one.
        KESTServiceConfSectionListFree(section);
        return -1;
    }
    section->next = *ppList;
    *ppList = section;
    return 0;
}
