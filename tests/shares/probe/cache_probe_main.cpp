// kest-cache-probe: each argument a question of cache_answers.h, its answer
// printed on a line of its own, by a process that starts with nothing kept.
// The randomized comparison of the caches (CachedAnswers.*) starts it.

#include <cstdio>
#include <string>

#include "shares/probe/cache_answers.h"

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string answer = kest::test::CacheAnswer(argv[i]);
        if (printf("%s\n", answer.c_str()) < 0) {
            return 1;
        }
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
