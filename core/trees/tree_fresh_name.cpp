#include <string>
#include <sys/random.h>
#include <unistd.h>

#include "tree_path.h"

namespace kest::core {

// A short fixed head, so that the name fits beside any other, and random
// letters.
std::string FreshTreeName()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[10] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Still unique in this process: the exclusive create tells the rest.
        static unsigned counter = 0;
        unsigned mix = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (unsigned char &byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = mix * 1103515245u + 12345u;
        }
    }
    std::string name = ".kest-tmp.";
    for (unsigned char byte : bytes) {
        name += kLetters[byte % (sizeof kLetters - 1)];
    }
    return name;
}

}  // namespace kest::core
