/*
 * Runs the signal recorder as a child under a chosen path and command line, and reads what it
 * recorded from a log file. The constructor waits on a pipe until the recorder reports that it is
 * up. TakeSignals sends a marker signal and polls the log until the mark appears, and the
 * destructor kills and reaps the child.
 */
#include "support/appliance/named_process.h"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/appliance/signal_recorder.h"
#include "support/harness/target_program.h"

namespace kest::test {

NamedProcess::NamedProcess(const std::string &program, std::vector<std::string> argv,
                           const std::string &pidFile)
{
    if (!Exists(program)) {
        WriteFile(program, ReadFile(KEST_BIN_DIR "/kest-signal-recorder"), 0755);
    }
    if (argv.empty()) {
        argv.push_back(program);
    }
    // The pid and the counter together give each object its own log, also when several test
    // programs run at once.
    static int started = 0;
    log_ = "/.sandbox/signals." + std::to_string(getpid()) + "." + std::to_string(started++);
    int ready[2];
    if (pipe(ready) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> env = {
        std::string(kRecorderLogVar) + "=" + log_,
        std::string(kRecorderReadyVar) + "=" + std::to_string(ready[1]),
        std::string(kRecorderPidFileVar) + "=" + pidFile,
    };
    // These arrays point into the strings of argv and env, so neither vector may change before
    // execve. Building them ahead of the fork leaves the child only system calls to make.
    std::vector<char *> args, envp;
    for (std::string &arg : argv) {
        args.push_back(&arg[0]);
    }
    args.push_back(nullptr);
    for (std::string &entry : env) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        execve(program.c_str(), args.data(), envp.data());
        _exit(127);
    }
    // While the parent kept this end open, a child that died early would never bring the read
    // below to end of file, and it would block for ever.
    close(ready[1]);
    char c;
    // A failed execve exits with 127 and closes the last write end, so read returns 0 and the
    // start counts as failed.
    bool up = pid_ > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!up) {
        throw std::runtime_error("the recorder at " + program + " did not start");
    }
}

NamedProcess::~NamedProcess()
{
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
}

std::vector<std::string> NamedProcess::TakeSignals()
{
    // The marker is a real-time signal: the kernel hands every standard
    // signal pending before it to the recorder first, so once the mark is
    // written, so is every signal sent before.
    if (kill(pid_, MachineSignal(kRecorderMarkSignal)) != 0) {
        throw std::runtime_error("the recorder " + std::to_string(pid_) + " is gone");
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> lines = FileLines(log_);
        std::vector<std::string> received;
        for (size_t i = taken_; i < lines.size(); ++i) {
            if (lines[i] == kRecorderMark) {
                taken_ = i + 1;
                return received;
            }
            received.push_back(lines[i]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    throw std::runtime_error("the recorder " + std::to_string(pid_) + " does not answer");
}

bool ProcessGone(pid_t pid)
{
    std::string stat;
    try {
        stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (...) {
        return true;
    }
    // The program name stands in parentheses and may itself hold spaces or ")", so the state
    // letter is looked for after the last ")": "12 (a) b) Z 1" is a zombie.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0;
}

}  // namespace kest::test
