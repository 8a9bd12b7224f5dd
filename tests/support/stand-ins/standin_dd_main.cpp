// The stand-in program for /bin/dd (standin_dd.h): the knobs are read, the
// run counted, and the real dd takes over the process.

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_dd.h"

int main(int argc, char **argv)
{
    std::vector<std::string> call(argv, argv + argc);
    kest::test::RecordStandInCall(call);
    std::string knob = kest::test::CountDdRun();
    if (knob == "fail") {
        return 1;
    }
    std::vector<std::string> words = {kest::test::kRealDd};
    words.insert(words.end(), call.begin() + 1, call.end());
    if (knob == "short") {
        struct stat st;
        for (const std::string &word : call) {
            if (word.rfind("if=", 0) == 0 && stat(word.c_str() + 3, &st) == 0) {
                words.push_back("iflag=count_bytes");
                words.push_back("count=" + std::to_string(st.st_size / 3));
            }
        }
    }
    std::vector<char *> args;
    for (std::string &word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    return 127;
}
