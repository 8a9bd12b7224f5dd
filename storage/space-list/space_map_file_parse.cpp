// Reading the space map file into raw space records.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>

#include "file_trust.h"
#include "full_io.h"
#include "owned_ptr.h"
#include "path_parts.h"
#include "text_lines.h"
#include "kest_lvm.h"
#include "kest_raid.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_map_read.h"
#include "raid/md_names.h"

namespace {

// Attributes pass through here as well, cast to xmlNode: libxml2 starts both structs with the same
// leading fields, name among them, so the cast holds for name and type but not for fields further
// on.
const char *Name(const xmlNode *node)
{
    return reinterpret_cast<const char *>(node->name);
}

// The node type is tested first because libxml2 also hands over the whitespace between tags and
// XML comments as sibling nodes; the loops below rely on this to pass over them.
bool Is(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && strcmp(Name(node), name) == 0;
}

// An attribute's value as text; an attribute without one reads as empty.
class Value {
public:
    // xmlNodeListGetString returns a fresh heap string, or null for an attribute without content.
    // This object owns it, hence no copying, and a pointer from c_str() is good only while the
    // Value lives.
    explicit Value(const xmlAttr *attr) : text_(xmlNodeListGetString(attr->doc, attr->children, 1))
    {
    }
    ~Value() { xmlFree(text_); }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    const char *c_str() const { return text_ ? reinterpret_cast<const char *>(text_) : ""; }

private:
    xmlChar *text_;
};

// N is deduced from the destination array, so a value longer than the field is cut to N - 1
// characters and still ends in a null byte. Passing a plain pointer as the field does not compile.
template <size_t N>
void Copy(char (&field)[N], const char *value)
{
    snprintf(field, N, "%s", value);
}

// Fills the device path, the space type and the space and pool paths from the element's own
// attributes. Other attribute names are passed over here, whereas ReadRaid, ReadLvm and
// ReadReferenced give up on one they don't know.
void ReadSpaceAttributes(const xmlNode *node, SPACE_INFO &space)
{
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        Value value(attr);
        const char *text = value.c_str();
        if (strcmp(Name(reinterpret_cast<const xmlNode *>(attr)), "path") == 0) {
            Copy(space.szDevPath, text);
        } else if (strcmp(Name(reinterpret_cast<const xmlNode *>(attr)), "reference") == 0) {
            // sizeof counts the terminating null, so the prefix length is 11 - 1 = 10. For
            // "@ssd_cache_abc" the text then moves on by 11 and leaves "abc"; a bare "@ssd_cache"
            // leaves an empty string.
            constexpr size_t kCachePrefix = sizeof "@ssd_cache" - 1;
            if (kest::core::StartsWith(text, "/volume")) {
                space.spaceType = SPACE_TYPE_VOLUME;
            } else if (strcmp(text, "@storage_pool") == 0) {
                space.spaceType = SPACE_TYPE_POOL;
            } else if (strcmp(text, "@unused") == 0) {
                space.spaceType = SPACE_TYPE_UNUSED;
            } else if (kest::core::StartsWith(text, "@ssd_cache")) {
                space.spaceType = SPACE_TYPE_SSD_CACHE;
                // The cached space's uuid follows the prefix and one separator.
                text = strlen(text) > kCachePrefix ? text + kCachePrefix + 1 : "";
            } else {
                space.spaceType = SPACE_TYPE_ISCSI;
            }
            // Except for a cache, the reference is kept as written, so a pool's space path reads
            // "@storage_pool" and a volume's reads like "/volume1".
            Copy(space.szSpacePath, text);
            // The device is known by now when the writer's order was kept.
            Copy(space.szPoolPath, space.szDevPath);
        }
    }
}

int LevelCode(const char *text)
{
    // "+spare" behind a level reads as the level.
    int level = 0;
    size_t length = 0;
    if (kest::storage::RaidLevelAtStart(text, &level, &length)) {
        return level;
    }
    QLIB_LOG(LOG_ERR, "%s:%d bad parameters: raid_level='%s'", text);
    return 0;
}

// Builds one RAID record from the attributes and appends it to the space's list. The record
// belongs to this function until the push succeeds, so each failure after the allocation has to
// free it.
void ReadRaid(const xmlNode *node, SPACE_INFO &space)
{
    RAID_INFO *raid = KESTRaidInfoAlloc();
    if (raid == nullptr) {
        return;
    }
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        const char *name = Name(reinterpret_cast<const xmlNode *>(attr));
        Value value(attr);
        if (strcmp(name, "path") == 0) {
            Copy(raid->szDevPath, value.c_str());
        } else if (strcmp(name, "uuid") == 0) {
            Copy(raid->szUUID, value.c_str());
        } else if (strcmp(name, "level") == 0) {
            if (value.c_str()[0] == '\0') {
                QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
            } else {
                // LevelCode turns the level's text into the number stored here; an empty level is
                // logged above and leaves the field as allocated.
                raid->level = LevelCode(value.c_str());
            }
        } else if (strcmp(name, "version") != 0) {
            // "version" is the one attribute accepted without being stored. Any other unknown name
            // drops this whole RAID, while the rest of the space is still read.
            QLIB_LOG(LOG_ERR, "%s:%d Unknown attr: '%s'", name);
            KESTRaidInfoFree(raid);
            return;
        }
    }
    if (KESTRaidListPush(&space.pRaidList, raid) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to push RAID: '%s'", raid->szDevPath);
        KESTRaidInfoFree(raid);
    }
}

// Builds the volume group record in three steps: its attributes, then the RAIDs nested below it,
// then the list of physical volumes taken from those RAIDs. It is attached to the space only at
// the end, so an unknown attribute leaves the space's previous group in place.
void ReadLvm(const xmlNode *node, SPACE_INFO &space)
{
    LVM_VG_INFO *vg = KESTLvmVgInfoAlloc();
    if (vg == nullptr) {
        return;
    }
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        const char *name = Name(reinterpret_cast<const xmlNode *>(attr));
        Value value(attr);
        const char *text = value.c_str();
        if (strcmp(name, "path") == 0) {
            Copy(vg->szPath, text);
            if (kest::core::StartsWith(text, "/dev")) {
                // Skips the five characters of "/dev/": "/dev/vg1" gives the name "vg1". The
                // length test keeps the pointer inside the string when nothing follows.
                Copy(vg->szName, strlen(text) > 5 ? text + 5 : "");
            } else {
                QLIB_LOG(LOG_ERR, "%s:%d Bad vg path: %s", text);
            }
        } else if (strcmp(name, "designed_pv_counts") == 0) {
            vg->designedPvCount = static_cast<int32_t>(strtol(text, nullptr, 10));
        } else if (strcmp(name, "uuid") == 0) {
            Copy(vg->szUUID, text);
        } else if (strcmp(name, "status") == 0) {
            // Only the exact text "normal" counts as 1; every other status becomes 0.
            vg->status = strcmp(text, "normal") == 0 ? 1 : 0;
        } else if (strcmp(name, "total_size") == 0) {
            vg->totalSize = strtoull(text, nullptr, 10);
        } else if (strcmp(name, "free_size") == 0) {
            vg->freeSize = strtoull(text, nullptr, 10);
        } else if (strcmp(name, "pe_size") == 0) {
            vg->extentSize = strtoull(text, nullptr, 10);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Unknown attr: '%s'", name);
            KESTLvmVgInfoFree(vg);
            return;
        }
    }
    // The RAIDs go into the space's own list, not into the group, so they outlive a group that is
    // replaced later.
    for (const xmlNode *raids = node->children; raids != nullptr; raids = raids->next) {
        if (!Is(raids, "raids")) {
            continue;
        }
        for (const xmlNode *raid = raids->children; raid != nullptr; raid = raid->next) {
            if (Is(raid, "raid")) {
                ReadRaid(raid, space);
            }
        }
    }
    // The physical volumes have no tag of their own: each RAID's device path stands for one, so
    // /dev/md2 and /dev/md3 give two entries. This has to follow the loop above, and it also takes
    // in RAIDs that the space already held.
    for (const RAID_LIST *node = space.pRaidList; node != nullptr; node = node->pNext) {
        if (node->pInfo != nullptr) {
            QLIBCSzListPush(&vg->pPvList, node->pInfo->szDevPath);
        }
    }
    // A second lvm element replaces the group of the first, which is freed here before its pointer
    // is overwritten.
    KESTLvmVgInfoFree(space.pVgInfo);
    space.pVgInfo = vg;
}

// A RAID directly below the device belongs to a space without a volume group of its own in the
// map; one below lvm is reached through ReadLvm. Both end up in the same list.
void ReadDevice(const xmlNode *node, SPACE_INFO &space)
{
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (Is(child, "lvm")) {
            ReadLvm(child, space);
        } else if (Is(child, "raid")) {
            ReadRaid(child, space);
        }
    }
}

// A logical volume of the pool's group: a volume (type 1) or a LUN (type 2).
void AddPoolVolume(SPACE_INFO &space, int type, const char *path, const char *devPath)
{
    // The group supplies the path and name prefixes used below, so the device element has to be
    // read before the reference that lists the volumes.
    LVM_VG_INFO *vg = space.pVgInfo;
    if (vg == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d <reference> SHOULD not be in front of <devices>");
        return;
    }
    if (strchr(devPath, '/') == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d not lv path: %s", devPath);
        return;
    }
    LVM_LV_INFO *lv = KESTLvmLvInfoAlloc();
    if (lv == nullptr) {
        return;
    }
    lv->type = type;
    Copy(lv->szReference, path);
    Copy(lv->szName, kest::base::PathName(devPath).c_str());
    // Both paths are rebuilt from the group instead of being copied from the map. With group path
    // /dev/vg1, group name vg1 and volume name volume_1 they become /dev/vg1/volume_1 and
    // /dev/mapper/vg1-volume_1.
    snprintf(lv->szPath, sizeof lv->szPath, "%s/%s", vg->szPath, lv->szName);
    snprintf(lv->szDmPath, sizeof lv->szDmPath, "/dev/mapper/%s-%s", vg->szName, lv->szName);
    if (KESTLvmLvInfoPush(&vg->pLvList, lv) != 0) {
        KESTLvmLvInfoListFree(lv);
    }
}

// One <volume> (type 1) or <iscsitrg> (type 2) of the reference.
void ReadReferenced(const xmlNode *node, SPACE_INFO &space, int type)
{
    // Both values are collected before either is used, so the order of the two attributes does not
    // matter. An unknown attribute returns before the space is changed.
    std::string path;
    std::string devPath;
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        const char *name = Name(reinterpret_cast<const xmlNode *>(attr));
        Value value(attr);
        if (strcmp(name, "path") == 0) {
            path = value.c_str();
        } else if (strcmp(name, "dev_path") == 0) {
            devPath = value.c_str();
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Unknown attr: '%s'", name);
            return;
        }
    }
    // A space of the item's own type takes the path as its space path. In a pool the same element
    // describes one of many logical volumes and goes to the group's list instead.
    if (space.spaceType == type) {
        Copy(space.szSpacePath, path.c_str());
    } else if (space.spaceType == SPACE_TYPE_POOL) {
        AddPoolVolume(space, type, path.c_str(), devPath.c_str());
    } else if (type == SPACE_TYPE_VOLUME) {
        QLIB_LOG(LOG_ERR, "%s:%d can not distinguish which space it is referenced: %d",
                 space.spaceType);
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d not iscsitrg tag");
    }
}

// The singular and plural tags differ in effect. A lone volume or iscsitrg sets the space type
// itself, so ReadReferenced finds the types equal; the plural tags keep the type that
// ReadSpaceAttributes set, which is how a pool stays a pool.
void ReadReference(const xmlNode *node, SPACE_INFO &space)
{
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (Is(child, "volume")) {
            space.spaceType = SPACE_TYPE_VOLUME;
            ReadReferenced(child, space, SPACE_TYPE_VOLUME);
        } else if (Is(child, "iscsitrg")) {
            space.spaceType = SPACE_TYPE_ISCSI;
            ReadReferenced(child, space, SPACE_TYPE_ISCSI);
        } else if (Is(child, "volumes") || Is(child, "iscsitrgs")) {
            bool volumes = Is(child, "volumes");
            for (const xmlNode *item = child->children; item != nullptr; item = item->next) {
                if (Is(item, volumes ? "volume" : "iscsitrg")) {
                    ReadReferenced(item, space, volumes ? SPACE_TYPE_VOLUME : SPACE_TYPE_ISCSI);
                }
            }
        }
    }
}

// The path attribute of a space element, for a log line.
std::string PathOf(const xmlNode *node)
{
    // xmlGetProp returns an allocated copy, or null without the attribute, so the text is moved
    // into a string before the copy is freed.
    xmlChar *path = xmlGetProp(node, reinterpret_cast<const xmlChar *>("path"));
    std::string text = path ? reinterpret_cast<const char *>(path) : "";
    xmlFree(path);
    return text;
}

}  // namespace

namespace kest::storage {

// A return of -1 leaves *ppList untouched. Otherwise it is overwritten, not appended to, and
// becomes null with a count of 0 when the root holds no space element.
int ReadSpaceMap(xmlDoc *doc, const char *szFile, SPACE_INFO **ppList)
{
    const xmlNode *root = xmlDocGetRootElement(doc);
    if (root == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get root node from %s\n", szFile);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (!Is(root, "spaces")) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad root tag name %s\n", Name(root));
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    SPACE_INFO *list = nullptr;
    int count = 0;
    for (const xmlNode *node = root->children; node != nullptr; node = node->next) {
        if (!Is(node, "space")) {
            continue;
        }
        SPACE_INFO *space = KESTSpaceInfoAlloc();
        if (space == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc for space name='%s'", PathOf(node).c_str());
            continue;
        }
        // The attributes come before the children because ReadReferenced decides by the space type
        // they set. The children are then taken in document order.
        ReadSpaceAttributes(node, *space);
        for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
            if (Is(child, "device")) {
                ReadDevice(child, *space);
            } else if (Is(child, "reference")) {
                ReadReference(child, *space);
            }
        }
        KESTSpaceInfoPush(&list, space);
        ++count;
    }
    *ppList = list;
    return count;
}

int ReadSpaceMapFrom(int fd, const char *szFile, SPACE_INFO **ppList)
{
    std::string text;
    // Never a network fetch, and no parser chatter on the caller's stderr.
    xmlDoc *doc = kest::base::ReadAll(fd, &text) && text.size() <= INT_MAX
                      ? xmlReadMemory(text.data(), static_cast<int>(text.size()), szFile, nullptr,
                                      kSpaceMapParseOptions)
                      : nullptr;
    // An unreadable descriptor, a text longer than the int length xmlReadMemory accepts and
    // malformed XML all arrive here as a null document.
    if (doc == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse %s\n", szFile);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // The records hold copies of the values, so the tree can be freed straight after, whether
    // reading gave a count or -1.
    int count = ReadSpaceMap(doc, szFile, ppList);
    xmlFreeDoc(doc);
    return count;
}

}  // namespace kest::storage

// The name only has to contain ".xml" somewhere, not end in it.
int KESTSpaceMapFileParse(const char *szFile, SPACE_INFO **ppList)
{
    if (szFile == nullptr || ppList == nullptr || strstr(szFile, ".xml") == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Opened once and read through that descriptor; in a folder others can
    // write only a file of root's own counts, never a link or a FIFO.
    kest::base::UniqueFile in(kest::core::FopenToRead(szFile));
    // A map that does not exist yet counts as zero spaces, not as an error, and *ppList keeps its
    // value. errno is tested right after the open, before another call can change it.
    if (!in && errno == ENOENT) {
        return 0;
    }
    if (!in) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse %s\n", szFile);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // fileno only lends the descriptor; the stream still owns it and has to stay open until the
    // read returns.
    return kest::storage::ReadSpaceMapFrom(fileno(in.get()), szFile, ppList);
}
