// The simulated BIOS device. Its state is one SimState folder beside the
// device: "answer.<name>" holds an ioctl's bytes in hexadecimal,
// "calls.<op>" counts the calls and "fault.<op>.<nth>" makes one fail.

#include <cstring>
#include <sys/ioctl.h>

#include "bios_sim_device.h"
#include "plat_bios.h"
#include "plat_bios_sim.h"
#include "sim_state.h"

namespace kest::biossim {

namespace {

// The ioctls the simulation answers. A new one is one row: its direction and
// size come from the request number.
struct Ioctl {
    unsigned long request;
    // Forms the "answer." key and is also the operation name under which calls are counted and
    // faults looked up.
    const char *name;
};
constexpr Ioctl kIoctls[] = {
    {KEST_BIOS_EBOX_SUPPORT_GET, "ebox-support"},
};

// Returns nullptr for a request the table lacks, which Ioctl turns into ENOTTY.
const Ioctl *FindIoctl(unsigned long request)
{
    for (const Ioctl &known : kIoctls) {
        if (known.request == request) {
            return &known;
        }
    }
    return nullptr;
}

// Takes the text before the last slash: "/tmp/bios" gives "/tmp", "/bios" gives "/" and a bare
// "bios" gives ".".
std::string DirOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes two lowercase digits per byte, high half first, so 0x0A becomes "0a"; Bytes reverses
// this.
std::string HexBytes(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// Reads digits in pairs, so "0a01" gives 0x0A and 0x01, and an odd last digit is ignored. The text
// must be hexadecimal, because std::stoul throws on a pair it cannot read.
std::vector<uint8_t> Bytes(const std::string &hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Counts a call of op; the errno a knob gives it, or 0.
int CountCall(platform::SimState &state, const std::string &op)
{
    uint32_t nth = state.Count("calls." + op);
    // The count becomes part of the key: when Count gives 2 for "open", the knob is
    // "fault.open.2".
    std::string knob = "fault." + op + "." + std::to_string(nth);
    return state.Has(knob) ? static_cast<int>(state.Number(knob)) : 0;
}

// Keeps the counted call and reports the knob's error, if any.
int Finish(platform::SimState &state, int error)
{
    // Saved before the error is reported, so a call that is made to fail is counted too.
    if (!state.Save()) {
        return -1;
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

}  // namespace

// "/tmp/bios" gives "/tmp/.biossim", so devices in the same folder share one state.
std::string StateDir(const std::string &device)
{
    return DirOf(device) + "/.biossim";
}

// Clears state left in the folder by earlier use, so answers, counts and faults all start afresh.
int Create(const std::string &device)
{
    if (!platform::SimWriteFile(device, "")) {
        return -1;
    }
    platform::SimState state(StateDir(device), true);
    if (!state.Ok()) {
        return -1;
    }
    state.Clear();
    return state.Save() ? 0 : -1;
}

int SetAnswer(const std::string &device, const std::string &name,
              const std::vector<uint8_t> &bytes)
{
    platform::SimState state(StateDir(device), false);
    if (!state.Ok()) {
        return -1;
    }
    state.Set("answer." + name, HexBytes(bytes));
    return state.Save() ? 0 : -1;
}

// Stores the value's four bytes in the host's own order, as a caller's int32_t holds them in
// memory.
int SetAnswer(const std::string &device, const std::string &name, int32_t value)
{
    std::vector<uint8_t> bytes(sizeof value);
    memcpy(bytes.data(), &value, sizeof value);
    return SetAnswer(device, name, bytes);
}

// Also shows what a writing ioctl last passed in, since both use the same key. The result is empty
// if the state cannot be opened.
std::vector<uint8_t> Stored(const std::string &device, const std::string &name)
{
    platform::SimState state(StateDir(device), false);
    return state.Ok() ? Bytes(state.Text("answer." + name)) : std::vector<uint8_t>{};
}

int SetFaults(const std::string &device, const std::vector<Fault> &faults)
{
    platform::SimState state(StateDir(device), false);
    if (!state.Ok()) {
        return -1;
    }
    // The given list replaces the earlier faults, and an empty one turns them off. Call counts
    // stay, so nth goes on from the calls already counted.
    state.EraseWithPrefix("fault.");
    for (const Fault &fault : faults) {
        state.SetNumber("fault." + fault.op + "." + std::to_string(fault.nth),
                        static_cast<uint32_t>(fault.error));
    }
    return state.Save() ? 0 : -1;
}

unsigned Calls(const std::string &device, const std::string &op)
{
    platform::SimState state(StateDir(device), false);
    return state.Ok() ? state.Number("calls." + op) : 0;
}

namespace device {

// Only counts the call and applies its fault; the real descriptor is opened by PlatBiosOpen
// afterwards.
int Open(const std::string &device)
{
    platform::SimState state(StateDir(device), true);
    if (!state.Ok()) {
        return -1;
    }
    return Finish(state, CountCall(state, "open"));
}

// Moves the argument's bytes into or out of the state, by the direction and size encoded in the
// request number. An unknown request fails before anything is counted.
int Ioctl(const std::string &device, unsigned long request, void *argument)
{
    const struct Ioctl *known = FindIoctl(request);
    if (known == nullptr) {
        errno = ENOTTY;
        return -1;
    }
    platform::SimState state(StateDir(device), true);
    if (!state.Ok()) {
        return -1;
    }
    int error = CountCall(state, known->name);
    size_t size = _IOC_SIZE(request);
    if (error == 0 && size > 0 && argument == nullptr) {
        // Kept as the error instead of returned at once, so that Finish still saves the count.
        error = EFAULT;
    }
    std::string key = std::string("answer.") + known->name;
    // _IOC_WRITE is meant from the caller's side: its bytes go into the state. A request with both
    // directions then reads back what it has just written.
    if (error == 0 && (_IOC_DIR(request) & _IOC_WRITE) != 0) {
        const auto *bytes = static_cast<const uint8_t *>(argument);
        state.Set(key, HexBytes(std::vector<uint8_t>(bytes, bytes + size)));
    }
    if (error == 0 && (_IOC_DIR(request) & _IOC_READ) != 0) {
        std::vector<uint8_t> answer = Bytes(state.Text(key));
        // Fits the answer to the request's size, so the copy stays within both buffers: for 4
        // bytes, a stored "01" gives 01 00 00 00, and surplus bytes are dropped.
        answer.resize(size);
        memcpy(argument, answer.data(), size);
    }
    return Finish(state, error);
}

}  // namespace device

}  // namespace kest::biossim
