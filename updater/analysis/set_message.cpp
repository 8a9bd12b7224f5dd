#include "file_trust.h"
#include "qlib_file.h"
#include "updt_message.h"

void UPDTSetMessage(const char *szText)
{
    // The rewrite keeps what the file held and its owner: only root's own
    // file is taken, anything else put aside first.
    kest::core::TrustOrPutAside(UPDT_MESSAGE_FILE);
    QLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, UPDT_MESSAGE_KEY, szText, UPDT_MESSAGE_FORMAT);
}
