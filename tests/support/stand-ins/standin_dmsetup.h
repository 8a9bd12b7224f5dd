#ifndef KEST_TESTS_STANDIN_DMSETUP_H
#define KEST_TESTS_STANDIN_DMSETUP_H

// dmsetup's forms in the storage stand-in (standin_storage.h), over a
// device-mapper of its own: create, reload, suspend, resume and remove. A
// device it makes is a sparse file /dev/mapper/<name> of its table's length,
// so the size calls read it; it refuses to make one that exists and to touch
// one it does not hold. The tables it reads on standard input are recorded.

#include <string>
#include <vector>

#include "support/stand-ins/standin_storage_forms.h"

namespace kest::test {

// Every table read, oldest first: "create vol1-origin: 0 2048 snapshot-origin /dev/md2".
std::vector<std::string> DmsetupTables();
// The names of the devices it holds, sorted.
std::vector<std::string> DmsetupDevices();
// The nth call of one of those forms from now on fails (exit 1) and
// changes nothing.
void FailDmsetupCall(unsigned nth);

namespace standin {

// Counts the call: true, with the status to exit with, when it is the one
// to fail.
bool DmsetupFails(int &status);

int DmCreate(const Words &args);   // create <name>, the table on standard input
int DmReload(const Words &args);   // reload <name>, the table on standard input
int DmSuspend(const Words &args);  // suspend <name>
int DmResume(const Words &args);   // resume <name>
int DmRemove(const Words &args);   // remove <name>

}  // namespace standin

}  // namespace kest::test

#endif
