#include "s2s_tools.h"

#include "qlib_proc.h"

namespace kest::shares::s2s {

int Run(const char *tool, std::initializer_list<const char *> args)
{
    const char *arg[4] = {nullptr, nullptr, nullptr, nullptr};
    int i = 0;
    for (const char *a : args) {
        if (i < 4) {
            arg[i++] = a;
        }
    }
    return QLIBCProcExec(tool, arg[0], arg[1], arg[2], arg[3]);
}

}  // namespace kest::shares::s2s
