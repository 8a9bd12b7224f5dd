// The XML text of the space map, written from a list of spaces.

#include "space_int_xml.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "kest_disk.h"
#include "kest_lvm.h"
#include "kest_partition.h"
#include "kest_raid.h"
#include "kest_smart.h"
#include "qlib_log.h"
#include "raid/md_names.h"

namespace kest::storage::xml {

namespace {

// The length of the valid UTF-8 character at text that XML can carry, or 0.
size_t CharLength(const unsigned char *text)
{
    unsigned char c = text[0];
    if (c < 0x80) {
        // Of the control characters XML 1.0 allows only tab, line feed and carriage return.
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    }
    // The lead byte gives the length. Bytes from 0x80 to 0xC1 cannot begin a valid character, and
    // those above 0xF4 would pass the end of Unicode.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4) {
        return 0;
    }
    // The shift leaves only the value bits of the lead byte. For E2 82 AC the code goes from 2 to
    // 0x82 to 0x20AC, the euro sign.
    uint32_t code = c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // The terminating zero fails this test too, so a character cut off at the end of the text
        // is never read past it.
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (text[i] & 0x3F);
    }
    // Indexed by length, this refuses characters written longer than needed: E0 80 80 decodes to
    // 0, below the 0x800 that three bytes require. Surrogates, 0xFFFE and 0xFFFF are no XML
    // characters either.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool allowed = code >= smallest[length] && code <= 0x10FFFF &&
                   !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

using Attributes = std::initializer_list<std::pair<const char *, std::string>>;

// One line: the indent, then a start tag with its attributes escaped, or an
// end tag for a name that begins with "/".
void Line(std::string &out, int level, const std::string &name, Attributes attributes = {},
          const char *close = ">")
{
    out.append(static_cast<size_t>(level), '\t');
    out += '<';
    out += name;
    for (const auto &attribute : attributes) {
        out += ' ';
        out += attribute.first;
        out += "=\"";
        // Only values are escaped; element and attribute names are written as given and must be
        // plain.
        out += Escaped(attribute.second.c_str());
        out += '"';
    }
    out += close;
    out += '\n';
}

const char *MemberStatusText(int status)
{
    switch (status) {
    case RAID_DISK_NORMAL:
        return "normal";
    case RAID_DISK_FAILED:
        return "failed";
    case RAID_DISK_CRASHED:
        return "crashed";
    case RAID_DISK_REBUILDING:
        return "rebuilding";
    case RAID_DISK_SPARE:
        return "spare";
    default:
        return "";
    }
}

// Writes one member with what the disk itself reports. A disk that gives no information is left
// out of the map altogether, with an error logged.
void WriteDisk(std::string &out, int level, const RAID_DISK_INFO &member)
{
    KEST_DISK_INFO *info = nullptr;
    if (KESTDiskInfoGet(member.szDevPath, &info) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get disk info: [%s]", member.szDevPath);
        return;
    }
    char firmware[64] = "";
    char serial[64] = "";
    if (SmartFirmAndSerialRead(info->szDevPath, firmware, sizeof firmware, serial, sizeof serial) !=
        0) {
        QLIB_LOG(LOG_ERR, "%s:%d SmartFirmAndSerialRead failed");
        // A failed read may have left part of a text, so an empty serial is written instead.
        serial[0] = '\0';
    }
    int version = 0;
    if (KESTPartitionCheckLayout(info->szDevPath, 1, &version) != 1) {
        // 0 stands for a layout that could not be recognised.
        version = 0;
    }
    Line(out, level, "disk",
         {{"status", MemberStatusText(member.status)},
          {"dev_path", member.szDevPath},
          {"model", info->szModel},
          {"serial", serial},
          {"partition_version", std::to_string(version)},
          {"slot", std::to_string(member.slot)}});
    Line(out, level, "/disk");
    KESTDiskInfoFree(info);
}

void WriteRaid(std::string &out, int level, const RAID_INFO &raid, bool withDisks)
{
    std::string levelText;
    if (const char *base = kest::storage::RaidLevelName(raid.level)) {
        bool spare = false;
        // One spare anywhere among the members is enough to add the suffix to the level; a level
        // without a name gives an empty text.
        for (const RAID_DISK_INFO *disk = raid.pDiskList; disk != nullptr; disk = disk->pNext) {
            spare = spare || disk->status == RAID_DISK_SPARE;
        }
        levelText = std::string(base) + (spare ? "+spare" : "");
    }
    Line(
        out, level, "raid",
        {{"path", raid.szDevPath},
         {"uuid", raid.szUUID},
         {"level", levelText},
         {"version", std::to_string(raid.majorVersion) + "." + std::to_string(raid.minorVersion)}});
    // Without disks the whole element is missing, which differs from an empty one.
    if (withDisks) {
        Line(out, level + 1, "disks");
        for (const RAID_DISK_INFO *disk = raid.pDiskList; disk != nullptr; disk = disk->pNext) {
            WriteDisk(out, level + 2, *disk);
        }
        Line(out, level + 1, "/disks");
    }
    Line(out, level, "/raid");
}

// With a group, all arrays are nested inside it. Without one, only the first array is written,
// straight under the device, and a space with neither gets an empty device element.
void WriteDevice(std::string &out, const SPACE_INFO &space, bool withDisks)
{
    Line(out, 2, "device");
    if (const LVM_VG_INFO *vg = space.pVgInfo) {
        Line(out, 3, "lvm",
             {{"path", vg->szPath},
              {"uuid", vg->szUUID},
              {"designed_pv_counts", std::to_string(vg->designedPvCount)},
              {"status", vg->status == 1 ? "normal" : "crashed"},
              {"total_size", std::to_string(vg->totalSize)},
              {"free_size", std::to_string(vg->freeSize)},
              {"pe_size", std::to_string(vg->extentSize)}});
        Line(out, 4, "raids");
        for (const RAID_LIST *node = space.pRaidList; node != nullptr; node = node->pNext) {
            if (node->pInfo != nullptr) {
                WriteRaid(out, 5, *node->pInfo, withDisks);
            }
        }
        Line(out, 4, "/raids");
        Line(out, 3, "/lvm");
    } else if (space.pRaidList != nullptr && space.pRaidList->pInfo != nullptr) {
        WriteRaid(out, 3, *space.pRaidList->pInfo, withDisks);
    }
    Line(out, 2, "/device");
}

// The volumes (type 1) or LUNs (type 2) of the space's group.
void WriteGroupVolumes(std::string &out, const SPACE_INFO &space, int type)
{
    const char *list = type == SPACE_TYPE_VOLUME ? "volumes" : "iscsitrgs";
    const char *item = type == SPACE_TYPE_VOLUME ? "volume" : "iscsitrg";
    // The list element is written even when the group has no volume of this type.
    Line(out, 3, list);
    for (const LVM_LV_INFO *lv = space.pVgInfo ? space.pVgInfo->pLvList : nullptr; lv != nullptr;
         lv = lv->pNext) {
        if (lv->type == type) {
            Line(out, 4, item, {{"path", lv->szReference}, {"dev_path", lv->szPath}});
            Line(out, 4, std::string("/") + item);
        }
    }
    Line(out, 3, std::string("/") + list);
}

// The volume part (type 1) or the LUN part (type 2) of the reference.
void WriteReferencePart(std::string &out, const SPACE_INFO &space, int part)
{
    const int type = space.spaceType;
    // Called once for each part. A pool writes both lists; a volume or LUN writes only its own
    // part, as the list of its group when it has one and as a single element when not. Caches and
    // unused spaces write nothing.
    if (type == SPACE_TYPE_POOL || (type == part && space.pVgInfo != nullptr)) {
        WriteGroupVolumes(out, space, part);
    } else if (type == part) {
        const char *item = part == SPACE_TYPE_VOLUME ? "volume" : "iscsitrg";
        Line(out, 3, item, {{"path", space.szSpacePath}, {"dev_path", space.szDevPath}});
        Line(out, 3, std::string("/") + item);
    } else if (type != SPACE_TYPE_VOLUME && type != SPACE_TYPE_ISCSI &&
               type != SPACE_TYPE_SSD_CACHE && type != SPACE_TYPE_UNUSED) {
        QLIB_LOG(LOG_ERR, "%s:%d unknown space type: %d", type);
    }
}

void WriteSpace(std::string &out, const SPACE_INFO &space, bool withDisks)
{
    // The blank before the bracket is the file's.
    Line(out, 1, "space", {{"path", space.szDevPath}, {"reference", space.szSpacePath}}, " >");
    WriteDevice(out, space, withDisks);
    Line(out, 2, "reference");
    WriteReferencePart(out, space, SPACE_TYPE_VOLUME);
    WriteReferencePart(out, space, SPACE_TYPE_ISCSI);
    Line(out, 2, "/reference");
    Line(out, 1, "/space");
}

}  // namespace

// Makes a text fit for an attribute value; the result is always valid UTF-8, whatever bytes come
// in.
std::string Escaped(const char *value)
{
    std::string out;
    const auto *text = reinterpret_cast<const unsigned char *>(value);
    while (*text != '\0') {
        size_t length = CharLength(text);
        // Only single-byte characters can need escaping; longer and invalid ones are sent to the
        // default branch.
        switch (length == 1 ? *text : 0) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            // Written as references because an XML parser turns a literal tab or line break in an
            // attribute into a blank.
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (length == 0) {
                out += '?';
            } else {
                out.append(reinterpret_cast<const char *>(text), length);
            }
        }
        // After an invalid byte the scan moves on by one, so the text behind it survives: a, 0xFF,
        // b becomes a?b.
        text += length == 0 ? 1 : length;
    }
    return out;
}

// An empty or null list still gives a complete document, with an empty spaces element.
std::string MapText(const SPACE_INFO *list, bool withDisks)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    for (const SPACE_INFO *space = list; space != nullptr; space = space->pNext) {
        WriteSpace(out, *space, withDisks);
    }
    out += "</spaces>\n";
    return out;
}

}  // namespace kest::storage::xml
