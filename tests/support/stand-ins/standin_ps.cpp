#include "support/stand-ins/standin_ps.h"

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kPs = "/bin/ps";
constexpr const char *kFixture = "/.sandbox/ps.output";

}  // namespace

void InstallStandInPs()
{
    // A process may end between the listing of /proc and the reading of its
    // files: it is left out.
    InstallStandIn(kPs, R"(for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    cmd=$(tr '\000' ' ' < "$dir/cmdline" 2>/dev/null) || continue
    cmd=${cmd% }
    if [ -z "$cmd" ]; then
        name=$(cat "$dir/comm" 2>/dev/null) || continue
        cmd="[$name]"
    fi
    printf '%5s %s\n' "$pid" "$cmd"
done
)");
}

void InstallStandInPs(const std::string &output)
{
    WriteFile(kFixture, output);
    InstallStandIn(kPs, std::string("cat ") + kFixture + "\n");
}

}  // namespace kest::test
