/*
 * Pushes the name of each section header in a file onto the caller's list and returns the count of
 * the whole list, or -1 on failure. A failure ends the scan, and names pushed before it are not
 * taken back.
 */
#include <string>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_str.h"

int QLIBCFileEnumSection(const char *szFile, QLIBSZLIST **ppList)
{
    if (szFile == nullptr || ppList == nullptr || *ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *in = fopen(szFile, "re");
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    qlib::LineReader line;
    while (result == 0 && line.Next(in)) {
        if (!QLIBCFileIsSectionLine(line.Data(), line.Size())) {
            continue;
        }
        // The format limits a header line to 1023 bytes; a longer one is
        // refused rather than cut into a wrong name.
        if (line.Size() >= 1024) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            result = -1;
            break;
        }
        std::string text = line.Text();
        text.resize(static_cast<size_t>(QLIBCStrTrimSpace(&text[0], nullptr)));
        // For "[main]" open is 0 and close is 5, so 4 bytes from index 1 are taken: "main".
        size_t open = text.find('[');
        size_t close = text.rfind(']');
        std::string name = text.substr(open + 1, close - open - 1);
        if (QLIBCSzListPush(ppList, name.c_str()) < 0) {
            result = -1;
        }
    }
    // The loop ends alike at the end of the file and at a read error; only ferror tells them
    // apart.
    if (result == 0 && ferror(in)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        result = -1;
    }
    fclose(in);
    return result < 0 ? -1 : QLIBCSzListCount(*ppList);
}
