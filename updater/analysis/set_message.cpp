#include "qlib_file.h"
#include "updt_message.h"

void UPDTSetMessage(const char *szText)
{
    QLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, UPDT_MESSAGE_KEY, szText, UPDT_MESSAGE_FORMAT);
}
