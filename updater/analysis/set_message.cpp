#include "qlib_file.h"
#include "updt_message.h"

void UPDTSetMessage(const char *szText)
{
    // The rewrite keeps what the file held only when it is root's own: in
    // /tmp anything else counts as missing and is put aside by the new file.
    QLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, UPDT_MESSAGE_KEY, szText, UPDT_MESSAGE_FORMAT);
}
