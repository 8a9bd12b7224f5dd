// A path the file indexer hands over: checked for a user home without the
// share and account lookups. Whatever it says of the path, a record it makes
// must hold its own texts within its size.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_service_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path(reinterpret_cast<const char *>(data), size);
    path = "/" + path.substr(0, path.find('\0'));
    KEST_HOME_CHECK_RESULT *result = nullptr;
    int answer = KESTServiceHomePathCheck(path.c_str(), 0, 0, &result);
    if (answer < -1 || answer > 1 || (answer == 1 && result == nullptr)) {
        abort();
    }
    if (result != nullptr) {
        size_t used = sizeof *result + strlen(result->user_name) + strlen(result->home_path) + 2;
        if (used != static_cast<size_t>(result->size) ||
            result->user_name != reinterpret_cast<char *>(result + 1) ||
            strncmp(result->home_path, "/var/services/homes/", 20) != 0) {
            abort();
        }
    }
    KESTServiceHomeCheckResultFree(result);
    return 0;
}
