/*
 * Installs an awk script as /bin/get_key_value that prints the trimmed value of the first line
 * with the asked key, less one pair of double quotes, and exits 1 when the key is absent.
 */
#include "standin_get_key_value.h"

#include "appliance.h"

namespace kest::test {

void InstallGetKeyValueStandIn()
{
    InstallStandIn("/bin/get_key_value", R"SH([ $# -eq 2 ] && [ -r "$1" ] || exit 1
exec awk -v key="$2" '
function trim(s) { gsub(/^[ \t\r\n]+|[ \t\r\n]+$/, "", s); return s }
/^[#;]/ { next }
{
    eq = index($0, "=")
    if (eq == 0 || trim(substr($0, 1, eq - 1)) != key) next
    value = trim(substr($0, eq + 1))
    if (length(value) >= 2 && value ~ /^".*"$/) value = substr(value, 2, length(value) - 2)
    print value
    found = 1
    exit
}
END { exit found ? 0 : 1 }' "$1"
)SH");
}

}  // namespace kest::test
