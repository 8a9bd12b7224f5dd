#ifndef KEST_CORE_QLIB_PROC_H
#define KEST_CORE_QLIB_PROC_H

// Starting other programs and looking at processes: a clean exec that waits
// for the exit status, an exec of an argument vector, an exec under a time
// limit, plain and detached forks, process information from /proc, processes
// by name through ps, kernel modules and pid files.
//
// Every child these helpers fork has its standard input, output and error on
// /dev/null and holds none of the caller's lock-table locks.

#include "qlib_defs.h"

// One process as /proc shows it.
typedef struct QLIBPROCINFO {
    int pid;
    int ppid;
    char szName[16];  // at most 15 characters
    char state;       // as in /proc: R, S, D, Z, T, ...
    int uid;          // real
    int gid;          // real
    int euid;
    int egid;
} QLIBPROCINFO;

QLIB_BEGIN_DECLS

// Runs the program with up to four arguments (the list ends at the first
// null) in a new session, in "/", with only PATH in its environment, and waits.
// The exit status (0-255; 255 when the program cannot be started), or -1 with
// QLIB_ERR_OPERATION_FAILED when the child was killed by a signal or could not
// be forked.
int QLIBCProcExec(const char *szProg, const char *szArg1, const char *szArg2, const char *szArg3,
                  const char *szArg4);

// Runs the program with argv (argv[0] included, null-terminated), keeping the
// caller's environment, session and directory. With wait: the exit status
// (255 when the program cannot be started), or -1 when it was killed by a
// signal or the wait failed; without: 0 once forked. -1 when fork fails. No
// error code is set.
int QLIBCProcExecv(const char *szProg, char *const argv[], int wait);

// QLIBCProcExec with an argument vector (argv[0] included, null-terminated)
// and the open descriptor inputFd as the program's standard input, for
// programs that read what they work on from there.
int QLIBIProcExecvInput(const char *szProg, char *const argv[], int inputFd);

// QLIBCProcExec with an argument vector, the bytes of pInput (at most 4096)
// as the program's standard input through a pipe and its standard output
// collected into szOut (at most cbOut - 1 bytes kept, NUL-terminated; the
// rest is read and dropped): for tools that take secrets on their input and
// answer on their output, never on a command line. The exit status (255
// when the program cannot be started), or -1 with QLIB_ERR_OPERATION_FAILED
// (QLIB_ERR_BAD_PARAMETER for bad arguments) when it was killed or could not be
// run.
int QLIBIProcExecvPiped(const char *szProg, char *const argv[], const char *pInput, int cbInput,
                        char *szOut, int cbOut);

// QLIBCProcExecv with wait, the child's standard output and error going to
// fdOutput (a file the caller opened) instead of /dev/null.
int QLIBCProcExecvOutput(const char *szProg, char *const argv[], int fdOutput);

// Runs the program with up to 30 arguments (a null ends them; more are
// dropped) under a time limit, keeping the caller's environment, in a new
// session in "/". The exit status; 0 with QLIB_ERR_TIMEOUT when the limit ran
// out and the program was killed; -1 with QLIB_ERR_OPERATION_FAILED when it was
// killed otherwise or could not be run. Callers tell a time-out from success by
// the code.
int QLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...);

// fork(), with the child's standard descriptors on /dev/null. A failure logs
// and sets QLIB_ERR_FORK_FAILED.
int QLIBCProcFork(void);

// Detaches work from the caller: 1 in the caller, 0 in an orphaned grandchild
// (which sleeps one second first and must end with _exit, never return into
// the caller's code), -1 when fork fails.
int QLIBCProcForkNoWaitChild(void);

// Reads /proc/<pid>/status into a new record the caller frees with
// QLIBCProcInfoFree. 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY,
// QLIB_ERR_OPERATION for a status file that lacks or garbles a field, or the
// reader's code).
int QLIBCProcGetByPid(int pid, QLIBPROCINFO **ppInfo);
void QLIBCProcInfoFree(QLIBPROCINFO *pInfo);

// The number of processes whose "ps -Iwww" line matches the name (a grep
// pattern), storing their pids while pPids has room (the count may exceed
// iCapacity); -1 on failure (QLIB_ERR_READ_FAILED for the temporary file).
int QLIBCPs(const char *szName, int *pPids, int iCapacity);
// 1 when QLIBCPs finds the name, else 0 (QLIB_ERR_BAD_PARAMETER for a null
// name).
int QLIBCProcIsAlive(const char *szName);
// 1 when the first matching line of "ps -I" contains the name, else 0.
int QLIBCProcIsRunning(const char *szName);
// 1 when the process exists (also when it is someone else's), else 0.
int QLIBCProcIsAliveByPid(int pid);

// 1 when /sys/module/<name> is a directory, 0 when it is missing, -1 on
// failure (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_STAT_FAILED,
// QLIB_ERR_NOT_A_DIRECTORY when it is not a directory).
int QLIBCProcModuleIsLoad(const char *szModule);

// Pid files: the pid as "%u\n".
int QLIBCProcPidFileWrite(const char *szPath);
// The pid stored, 0 when the file holds no pid, -1 when it cannot be read.
int QLIBCProcPidFileRead(const char *szPath);
// Sends the signal to the pid of the file. 0, or -1 (QLIB_ERR_BAD_PARAMETER;
// QLIB_ERR_OPEN_FAILED when the file names no pid; QLIB_ERR_OPERATION when kill
// fails).
int QLIBCProcSignalByPidFile(const char *szPath, int sig);
// 1 when the process of the pid file exists, else 0.
int QLIBCProcIsAliveByPidFile(const char *szPath);

// Writes the text into szOut with a backslash before every character (a
// newline becomes a single-quoted newline), so that on a shell command line
// it stands for the text literally, whatever it holds. Valid OUTSIDE quotes
// only: inside single or double quotes the backslashes are not special and
// the text is not protected. An empty text gives an empty result, which adds
// nothing to a word: a caller that needs an argument must refuse empty texts.
// Needs 2 x length + 1 bytes (3 per newline); when the next character does
// not fit, the output ends where it stands and -1 is returned. -1 for null
// arguments (no error code).
int QLIBCProcArgEscape(const char *szText, char *szOut, int cbOut);

QLIB_END_DECLS

#endif
