/*
 * Writes the name table to a file and installs a script that scans it on every call, printing each
 * row whose name equals its argument.
 */
#include "standin_nmblookup.h"

#include "appliance.h"

namespace kest::test {

namespace {

constexpr const char *kTable = "/.sandbox/nmblookup.table";

}  // namespace

void InstallStandInNmblookup(const std::vector<std::pair<std::string, std::string>> &table)
{
    std::string rows;
    for (const auto &[name, address] : table) {
        // The script's read splits at the first blank, so a name must not contain one.
        rows += name + " " + address + "\n";
    }
    WriteFile(kTable, rows);
    InstallStandIn(kNmblookup, std::string(R"SH(echo "querying $1 on 127.255.255.255"
found=no
while read -r name address; do
    if [ "$name" = "$1" ]; then
        printf '%s %s<00>\n' "$address" "$1"
        found=yes
    fi
done < )SH") + kTable + R"SH(
[ $found = yes ] && exit 0
echo "name_query failed to find name $1"
exit 1
)SH");
}

}  // namespace kest::test
