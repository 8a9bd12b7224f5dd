#ifndef KEST_TESTS_STANDIN_KESTMOUNT_H
#define KEST_TESTS_STANDIN_KESTMOUNT_H

// The appliance's mount tool, /usr/kest/bin/kestmount: "--remove <path>"
// unmounts the path with the machine's umount and exits with its status.
// Calls are recorded like every stand-in's.

#include <string>
#include <vector>

namespace kest::test {

// Paths in failFor are refused: the tool exits 1 and leaves them mounted.
void InstallKestmountStandIn(const std::vector<std::string> &failFor = {});

}  // namespace kest::test

#endif
