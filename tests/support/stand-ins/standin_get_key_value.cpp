#include "support/stand-ins/standin_get_key_value.h"

#include "support/appliance/appliance.h"

namespace kest::test {

void InstallGetKeyValueStandIn()
{
    // One process, as the program is: the blanks are trimmed by the shell's
    // own expansions, never by a pipe to sed in a subshell per line, whose
    // starts cost the upgrade's analysis more than all else it does.
    InstallStandIn("/bin/get_key_value", R"SH([ $# -eq 2 ] && [ -r "$1" ] || exit 1
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
    '#'* | ';'*) continue ;;
    *=*) ;;
    *) continue ;;
    esac
    key=${line%%=*}
    key=${key#"${key%%[![:space:]]*}"}
    key=${key%"${key##*[![:space:]]}"}
    [ "$key" = "$2" ] || continue
    value=${line#*=}
    value=${value#"${value%%[![:space:]]*}"}
    value=${value%"${value##*[![:space:]]}"}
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
