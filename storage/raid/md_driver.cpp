/*
 * Translates what the md driver reports into this program's terms: kernel level numbers, errno
 * values of failed calls, and the block major of "mdp" devices. Level and error translation are
 * plain mappings, while the major is found by splitting /proc/devices into words and scanning the
 * block section for the number before "mdp". That scan runs once and its result, found or not, is
 * kept for the life of the process.
 */
#include "md_driver.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::storage {

int RaidLevelCode(int kernelLevel)
{
    // Callers such as KESTRaidDecideStatus take 0 as "unknown level", so a RAID_LEVEL_* code must
    // not be 0.
    switch (kernelLevel) {
    case 0:
        return RAID_LEVEL_RAID0;
    case 1:
        return RAID_LEVEL_RAID1;
    case 5:
        return RAID_LEVEL_RAID5;
    case 6:
        return RAID_LEVEL_RAID6;
    case 10:
        return RAID_LEVEL_RAID10;
    case -1:
        return RAID_LEVEL_LINEAR;
    default:
        return 0;
    }
}

int MdCallFailed(int error, const char *what, const char *file, int line)
{
    if (error == ENODEV) {
        QLIBCErrSet(QLIB_ERR_NO_SUCH_ENTRY, file, line);
        return -1;
    }
    // The log text prints its cause through %m, which reads errno, so the value handed in is put
    // back first.
    errno = error;
    QLIBCLog(LOG_DEBUG, "%s:%d Failed to ioctl for %s, errno=%m", file, line, what);
    QLIBCErrSet(QLIB_ERR_GENERAL, file, line);
    return -1;
}

namespace {

// The words of /proc/devices as its reader takes them: "#" starts a comment
// to the line's end, double quotes hold a word with blanks.
std::vector<std::string> Words(std::istream &in)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (char c; in.get(c);) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        // getline also eats the newline, so c becomes one here to end a word that stood right
        // before the "#".
        if (c == '#') {
            std::string rest;
            std::getline(in, rest);
            c = '\n';
        }
        if (c == '"') {
            quoted = true;
            // Set at the opening quote so that "" still counts as a word, an empty one. Quotes do
            // not split words: ab"c d"e gives the single word abc de.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Input that ends without a blank or newline still has its last word pending.
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

int ReadMdpMajor()
{
    std::ifstream devices("/proc/devices");
    std::vector<std::string> words = Words(devices);
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i - 1] != "Block" || words[i] != "devices:") {
            continue;
        }
        // Slides over neighbouring pairs after the heading. With "Block devices: 9 md 254 mdp" the
        // match comes at "mdp", and 254 is returned. An unopened file gives no words and so -1.
        for (size_t j = i + 2; j < words.size(); ++j) {
            char *end = nullptr;
            long major = strtol(words[j - 1].c_str(), &end, 10);
            // strtol leaves *end at the terminator for an empty word too, hence the separate test
            // for one.
            if (words[j] == "mdp" && !words[j - 1].empty() && *end == '\0') {
                return static_cast<int>(major);
            }
        }
        break;
    }
    return -1;
}

}  // namespace

int MdpMajor()
{
    // The kernel's block majors do not change while we run.
    static const int kMajor = ReadMdpMajor();
    return kMajor;
}

}  // namespace kest::storage
