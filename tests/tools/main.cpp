// kest-appliance: inside kest-sandbox, builds a simulated appliance and an
// upgrade package for it and runs the updater on them.
//
//   kest-appliance demo  --updater PATH [--usb] [--root-size 8M]
//   kest-appliance bench --updater PATH [--against PATH] [--sizes 32M,256M] [--rounds 3]
//   kest-appliance scale --updater PATH --case DIR [--rounds 3] [--only
//   tasks,shares,accounts,share-changes,share-moves,walk]

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "tools.h"

namespace {

int Usage()
{
    fprintf(
        stderr,
        "usage: kest-appliance demo  --updater PATH [--usb] [--root-size SIZE]\n"
        "       kest-appliance bench --updater PATH [--against PATH] [--sizes SIZE,SIZE...] [--rounds N]\n"
        "       kest-appliance scale --updater PATH --case DIR [--rounds N] [--only tasks,shares,accounts,share-changes,share-moves,walk]\n"
        "Runs inside kest-sandbox only.\n");
    return 2;
}

std::vector<uint64_t> Sizes(const std::string &list)
{
    std::vector<uint64_t> sizes;
    // The test is <= so that an empty last piece still reaches ParseSize: "32M," sets start to 4,
    // the list's length, for one more pass. For "32M,256M" start goes 0, 4, 9, and the loop ends
    // with two sizes.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        size_t end = comma == std::string::npos ? list.size() : comma;
        sizes.push_back(kest::sandbox::ParseSize(list.substr(start, end - start)));
        start = end + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char **argv)
{
    // The count is tested first, as argv[1] is read right below. Outside the sandbox the tool
    // stops here, before it mounts or runs anything.
    if (argc < 2 || !kest::test::InSandbox()) {
        return Usage();
    }
    const std::string mode = argv[1];
    std::string updater, against;
    bool usb = false;
    uint64_t rootSize = 8 << 20;
    std::string sizes = "32M,256M";
    int rounds = 3;
    std::string caseDir;
    std::string only = "tasks,shares,accounts,share-changes,share-moves,walk";
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // Null for the last argument, so an option that lacks its value matches no branch and ends
        // in the usage text.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--usb") {
            usb = true;
        } else if (value != nullptr && option == "--updater") {
            updater = argv[++i];
        } else if (value != nullptr && mode == "bench" && option == "--against") {
            against = argv[++i];
        } else if (value != nullptr && option == "--root-size") {
            rootSize = kest::sandbox::ParseSize(argv[++i]);
        } else if (value != nullptr && option == "--sizes") {
            sizes = argv[++i];
        } else if (value != nullptr && option == "--case") {
            caseDir = argv[++i];
        } else if (value != nullptr && option == "--rounds") {
            // atoi gives 0 for text that is no number; the calls below turn anything under 1 into
            // one round.
            rounds = atoi(argv[++i]);
        } else if (value != nullptr && option == "--only") {
            only = argv[++i];
        } else {
            return Usage();
        }
    }
    if (updater.empty()) {
        return Usage();
    }
    // Has to come before any output on the stream. A pipe or file would otherwise be buffered in
    // blocks, and these lines could appear after those of the programs started meanwhile.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        if (mode == "demo") {
            return kest::tools::Demo(usb, updater, rootSize);
        }
        if (mode == "bench") {
            return kest::tools::Bench(updater, against, Sizes(sizes), rounds > 0 ? rounds : 1);
        }
        if (mode == "scale") {
            return kest::tools::Scale(updater, caseDir, rounds > 0 ? rounds : 1, only);
        }
    } catch (const std::exception &error) {
        // A failed fork or waitpid in RunMeasured, for one, arrives here as an exception and ends
        // in status 1, apart from the 2 of Usage.
        fprintf(stderr, "kest-appliance: %s\n", error.what());
        return 1;
    }
    // Reached when the mode is none of the three, which is noticed only after the options have
    // been read.
    return Usage();
}
