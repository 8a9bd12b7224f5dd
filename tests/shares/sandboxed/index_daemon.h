#ifndef KEST_TESTS_INDEX_DAEMON_H
#define KEST_TESTS_INDEX_DAEMON_H

// The file-index daemon's socket, in place of the daemon: it takes each
// request the share code sends and answers with a set value.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kest::test {

class FileIndexDaemon {
public:
    // Listens on /tmp/fileindexd.sck until the object goes.
    explicit FileIndexDaemon(int32_t reply = 0);
    ~FileIndexDaemon();
    FileIndexDaemon(const FileIndexDaemon &) = delete;
    FileIndexDaemon &operator=(const FileIndexDaemon &) = delete;

    // The requests so far, each as the bytes received before the reply.
    std::vector<std::string> Requests();

private:
    void Serve();

    int listener_ = -1;
    int32_t reply_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kest::test

#endif
