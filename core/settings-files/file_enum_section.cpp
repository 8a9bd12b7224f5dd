/*
 * Pushes the name from each section header line of a file onto the caller's list and returns the
 * list's count.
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
    bool failed = false;
    int read = kest::core::ForEachLine(szFile, [&](const kest::core::LineReader &line) {
        if (!QLIBCFileIsSectionLine(line.Data(), line.Size())) {
            return true;
        }
        // The format limits a header line to 1023 bytes; a longer one is
        // refused rather than cut into a wrong name.
        if (line.Size() >= 1024) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            failed = true;
            return false;
        }
        std::string text = line.Text();
        text.resize(static_cast<size_t>(QLIBCStrTrimSpace(&text[0], nullptr)));
        // For "[global]" the brackets are at 0 and 7, so the 6 characters from 1 on are the name.
        // Taking the last "]" keeps one inside the name.
        size_t open = text.find('[');
        size_t close = text.rfind(']');
        failed = QLIBCSzListPush(ppList, text.substr(open + 1, close - open - 1).c_str()) < 0;
        return !failed;
    });
    // Returning false from the callback only stops the reading; `failed` tells that an error was
    // the reason.
    return read < 0 || failed ? -1 : QLIBCSzListCount(*ppList);
}
