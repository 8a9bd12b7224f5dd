/*
 * Times an operation beside a floor of plain file work and hands both back as one Row, together
 * with the read, replace and parse steps that floors are made of. Measure drives the caller's
 * three functions and takes its seconds from Since. A failed Check throws through whichever
 * function called it, so a run that fails gives no Row.
 */
#include "scale_rows.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kest::tools {

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Check(bool ok, const std::string &what)
{
    if (!ok) {
        throw std::runtime_error(what + " failed");
    }
}

Row Measure(const std::string &operation, const std::string &size, int rounds,
            const std::function<void()> &op, const std::function<void()> &floor,
            const std::function<void()> &reset)
{
    Row row{operation, size, {}, {}};
    auto timed = [](const std::function<void()> &work) {
        auto start = Clock::now();
        work();
        return Since(start);
    };
    // Runs once before the first round and once after each, but not between a round's two timings:
    // in odd rounds the floor works on what the operation left behind.
    reset();
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            row.floor.seconds.push_back(timed(floor));
            row.op.seconds.push_back(timed(op));
        } else {
            row.op.seconds.push_back(timed(op));
            row.floor.seconds.push_back(timed(floor));
        }
        reset();
    }
    printf("  %-34s %-14s %9.2f ms (floor %7.2f ms)\n", operation.c_str(), size.c_str(),
           row.op.Best() * 1e3, row.floor.Best() * 1e3);
    return row;
}

std::string Slurp(const std::string &path)
{
    std::string content;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "reading " + path);
    char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        content.append(block, static_cast<size_t>(got));
    }
    close(fd);
    return content;
}

void Spill(const std::string &path, const std::string &content)
{
    const std::string temp = path + ".floor";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "writing " + temp);
    Check(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
          "writing " + temp);
    close(fd);
    Check(rename(temp.c_str(), path.c_str()) == 0, "renaming " + temp);
}

size_t Split(const std::string &content)
{
    size_t pairs = 0;
    for (size_t at = 0; at < content.size();) {
        size_t end = content.find('\n', at);
        end = end == std::string::npos ? content.size() : end;
        // May find a later line's "=" or none at all (npos, the largest size_t), so only one
        // before `end` counts. "a=1\nb\nc=2" gives 1 + 0 + 1 = 2 pairs.
        size_t equals = content.find('=', at);
        pairs += equals < end ? 1 : 0;
        at = end + 1;
    }
    return pairs;
}

}  // namespace kest::tools
