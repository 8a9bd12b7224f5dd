/*
 * A thread owned by the object listens on a Unix stream socket, takes one connection at a time,
 * reads a request of up to 500 bytes, records it and answers with the same 32-bit value each time.
 * The constructor has the socket listening before the thread starts, so a client can connect as
 * soon as the object exists. The destructor joins the thread before it closes the socket that
 * thread polls.
 */
#include "index_daemon.h"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kest::test {

namespace {

constexpr char kSocket[] = "/tmp/fileindexd.sck";
constexpr size_t kRequestSize = 500;

}  // namespace

FileIndexDaemon::FileIndexDaemon(int32_t reply) : reply_(reply)
{
    // A socket file left at the name would make bind fail.
    unlink(kSocket);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, kSocket);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        throw std::runtime_error("cannot listen on /tmp/fileindexd.sck");
    }
    thread_ = std::thread([this] { Serve(); });
}

FileIndexDaemon::~FileIndexDaemon()
{
    stop_ = true;
    thread_.join();
    close(listener_);
    unlink(kSocket);
}

std::vector<std::string> FileIndexDaemon::Requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void FileIndexDaemon::Serve()
{
    while (!stop_) {
        struct pollfd ready = {listener_, POLLIN, 0};
        // The 20 ms limit lets the loop look at stop_ again when nobody connects.
        if (poll(&ready, 1, 20) <= 0) {
            continue;
        }
        int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0) {
            continue;
        }
        std::string request;
        char buffer[kRequestSize];
        // A stream may deliver one request in pieces, say 200 bytes and then 300. End of stream or
        // an error ends it early, and the shorter request is recorded as it is.
        while (request.size() < kRequestSize) {
            ssize_t got = read(peer, buffer, kRequestSize - request.size());
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(got));
        }
        {
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in Requests().
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        uint32_t word = static_cast<uint32_t>(reply_);
        // Least significant byte first on any host: 258 goes out as 2, 1, 0, 0.
        unsigned char reply[4] = {
            static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
            static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
        ssize_t sent = write(peer, reply, sizeof reply);
        (void)sent;
        close(peer);
    }
}

}  // namespace kest::test
