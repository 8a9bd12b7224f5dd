/*
 * Finds one device, by bus and device number, in the kernel's text list of USB devices. Lines are
 * read one at a time, split into a reused token list, and their values stored by key in the
 * caller's record. A T: line empties the record and starts a device; its first I: line, the next
 * T: line or the end of the list completes it, and only then is it compared with the wanted
 * numbers.
 */
#include "usb_device_list.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "qlib_log.h"
#include "qlib_str.h"
#include "qlib_szlist.h"

namespace kest::disks {

namespace {

// Texts the record keeps to 127 characters.
constexpr size_t kTextChars = 127;

using List = std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)>;

// The token after `key`, or null.
const char *ValueOf(const QLIBSZLIST *tokens, const char *key)
{
    // The scan goes token by token, not in pairs: "T:  Bus=01" gives "T:", "Bus", "01", while C:
    // and S: lines start with the key itself. A key that is the last token has no value.
    for (int i = 0; i + 1 < QLIBCSzListCount(tokens); ++i) {
        if (strcmp(QLIBCSzListItem(tokens, i), key) == 0) {
            return QLIBCSzListItem(tokens, i + 1);
        }
    }
    return nullptr;
}

void SetNumber(const QLIBSZLIST *tokens, const char *key, int base, int *field)
{
    // A missing key leaves the field as it was. strtol stops at the first character that is no
    // digit, so a speed of "1.5" is stored as 1.
    if (const char *value = ValueOf(tokens, key)) {
        *field = static_cast<int>(strtol(value, nullptr, base));
    }
}

void SetText(const QLIBSZLIST *tokens, const char *key, std::string *field)
{
    if (const char *value = ValueOf(tokens, key)) {
        *field = std::string(value).substr(0, kTextChars);
    }
}

// The interface class is the first two characters of "Cls" ("08(stor.)").
void SetClass(const QLIBSZLIST *tokens, int *field)
{
    if (const char *value = ValueOf(tokens, "Cls")) {
        *field = static_cast<int>(strtol(std::string(value).substr(0, 2).c_str(), nullptr, 16));
    }
}

// Splits a line into its tokens: T:, P: and I: lines at blanks, parentheses
// and "=", C: and S: lines after their prefix (3 and 2 characters) at "="
// only, as their values hold blanks.
bool Split(const std::string &line, PQLIBSZLIST *tokens)
{
    QLIBCSzListClear(*tokens);
    if (line[0] == 'C' || line[0] == 'S') {
        size_t prefix = line[0] == 'C' ? 3 : 2;
        std::string rest = line.size() > prefix ? line.substr(prefix) : std::string();
        // Leading blanks would keep the first key from matching. "C:* #Ifs= 1 Cfg#= 1" gives
        // "#Ifs" and " 1 Cfg#", from which strtol reads 1.
        rest.resize(static_cast<size_t>(QLIBCStrTrimSpace(&rest[0], nullptr)));
        return QLIBCStrTok(rest.c_str(), "\n=", tokens) > 0;
    }
    return QLIBCStrTok(line.c_str(), " \t\n()=", tokens) > 0;
}

}  // namespace

int FindUsbDevice(FILE *list, int bus, int devNum, UsbDeviceFields *device)
{
    List tokens(QLIBCSzListAlloc(512), QLIBCSzListFree);
    if (!tokens) {
        return -1;
    }
    *device = UsbDeviceFields{};
    bool inDevice = false;  // a T: line began the device being collected
    // Without inDevice, an emptied record would match bus 0 and device number 0.
    auto wanted = [&] { return inDevice && device->bus == bus && device->devNum == devNum; };
    char *raw = nullptr;
    size_t room = 0;
    int found = 0;
    while (found == 0 && getline(&raw, &room, list) >= 0) {
        std::string line(raw);
        bool kept = line.rfind("T:", 0) == 0 || line.rfind("P:", 0) == 0 ||
                    line.rfind("I:", 0) == 0 || line.rfind("C:", 0) == 0 ||
                    line.rfind("S:", 0) == 0;
        if (!kept) {
            continue;
        }
        // Split gets the pointer's address and may change it, so the owner lets go and then takes
        // back what results.
        PQLIBSZLIST split = tokens.release();
        bool parsed = Split(line, &split);
        tokens.reset(split);
        if (!parsed) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to parse the line. [%s]", raw);
            continue;
        }
        const QLIBSZLIST *t = tokens.get();
        switch (line[0]) {
        case 'T':
            // A device without interface lines ends where the next begins;
            // nothing of it may pass to the next one.
            if (wanted()) {
                // The break leaves only the switch; found ends the loop, with the record still
                // holding the device before this T: line.
                found = 1;
                break;
            }
            *device = UsbDeviceFields{};
            inDevice = true;
            SetNumber(t, "Bus", 10, &device->bus);
            SetNumber(t, "Lev", 10, &device->level);
            SetNumber(t, "Port", 10, &device->port);
            SetNumber(t, "Dev#", 10, &device->devNum);
            SetNumber(t, "Spd", 10, &device->speed);
            break;
        case 'P':
            SetNumber(t, "Vendor", 16, &device->vendorId);
            SetNumber(t, "ProdID", 16, &device->productId);
            break;
        case 'C':
            SetNumber(t, "#Ifs", 10, &device->interfaces);
            break;
        case 'S':
            SetText(t, "Product", &device->product);
            SetText(t, "Manufacturer", &device->manufacturer);
            SetText(t, "SerialNumber", &device->serial);
            break;
        case 'I':
            SetClass(t, &device->devClass);
            SetNumber(t, "Sub", 16, &device->subClass);
            SetText(t, "Driver", &device->driver);
            if (wanted()) {
                found = 1;
            } else {
                *device = UsbDeviceFields{};
                // Further I: lines of the same device cannot match now; the next T: line starts
                // afresh.
                inDevice = false;
            }
            break;
        }
    }
    bool failed = found == 0 && ferror(list);
    free(raw);
    if (failed) {
        return -1;
    }
    // The last device, when it has no I: line, has no T: line after it to complete it.
    if (found == 0 && wanted()) {
        found = 1;
    }
    return found;
}

}  // namespace kest::disks
