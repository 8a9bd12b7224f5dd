#include "support/stand-ins/standin_get_key_value.h"

#include "support/appliance/appliance.h"

namespace kest::test {

void InstallGetKeyValueStandIn()
{
    InstallStandIn("/bin/get_key_value", R"SH([ $# -eq 2 ] && [ -r "$1" ] || exit 1
trim() { printf '%s' "$1" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//'; }
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
    '#'* | ';'*) continue ;;
    *=*) ;;
    *) continue ;;
    esac
    [ "$(trim "${line%%=*}")" = "$2" ] || continue
    value=$(trim "${line#*=}")
    case $value in
    \"*\") value=${value#\"}; value=${value%\"} ;;
    esac
    printf '%s\n' "$value"
    exit 0
done < "$1"
exit 1
)SH");
}

}  // namespace kest::test
