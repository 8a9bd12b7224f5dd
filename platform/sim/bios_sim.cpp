// The simulated BIOS device. Its state is one SimState folder beside the
// device: "answer.<name>" holds an ioctl's bytes in hexadecimal,
// "calls.<op>" counts the calls, "stores.<name>" the stored arguments,
// "fault.<op>.<nth>" makes one fail and "superio.4.fa" holds the register's
// byte; "events" beside it is the journal, one event a line.

#include <cstring>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>

#include "bios_sim_device.h"
#include "path_parts.h"
#include "plat_bios.h"
#include "plat_bios_sim.h"
#include "sim_state.h"

namespace kest::biossim {

namespace {

// What a call does besides counting itself.
enum class Acts {
    kBytes,     // stores or answers its argument's bytes, as its direction says
    kResult,    // the answer set is the call's result; the argument is not used
    kRegister,  // reads or writes one super-I/O register
    kJournal,   // appends the event to the journal
};

// The ioctls the simulation answers. A new one is one row: its direction and
// size come from the request number.
struct Ioctl {
    unsigned long request;
    const char *name;
    Acts acts;
};
constexpr Ioctl kIoctls[] = {
    {KEST_BIOS_EBOX_SUPPORT_GET, "ebox-support", Acts::kBytes},
    {KEST_BIOS_POWER_ON_TABLE_SET, "power-on-table", Acts::kBytes},
    {KEST_BIOS_EUP_STATE_GET, "eup-state", Acts::kResult},
    {KEST_BIOS_SUPERIO_READ, "superio-read", Acts::kRegister},
    {KEST_BIOS_SUPERIO_WRITE, "superio-write", Acts::kRegister},
    {KEST_BIOS_EVENT_SEND, "event", Acts::kJournal},
};

// The one super-I/O register the hardware lets the system reach.
constexpr uint8_t kSuperioDevice = 4;
constexpr uint8_t kSuperioRegister = 0xFA;
constexpr const char *kSuperioKey = "superio.4.fa";

// The event record: code and length, then the text and the UART flag.
constexpr size_t kEventText = 8;
constexpr size_t kEventFlag = 135;

const Ioctl *FindIoctl(unsigned long request)
{
    for (const Ioctl &known : kIoctls) {
        if (known.request == request) {
            return &known;
        }
    }
    return nullptr;
}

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
    std::string knob = "fault." + op + "." + std::to_string(nth);
    return state.Has(knob) ? static_cast<int>(state.Number(knob)) : 0;
}

// Keeps the counted call and reports the knob's error, if any.
int Finish(platform::SimState &state, int error)
{
    if (!state.Save()) {
        return -1;
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

std::string StateDirOf(const std::string &device)
{
    return base::PathJoin(base::PathFolder(device), ".biossim");
}

std::string JournalPath(const std::string &device)
{
    return StateDirOf(device) + "/events";
}

// The journal line of an event record: code, length, the text in
// hexadecimal after an "x", the flag.
std::string EventLine(const uint8_t *record)
{
    int32_t code = 0;
    int32_t length = 0;
    memcpy(&code, record, sizeof code);
    memcpy(&length, record + sizeof code, sizeof length);
    const uint8_t *text = record + kEventText;
    size_t textLength = strnlen(reinterpret_cast<const char *>(text), kEventFlag - kEventText);
    return std::to_string(code) + " " + std::to_string(length) + " x" +
           HexBytes(std::vector<uint8_t>(text, text + textLength)) + " " +
           std::to_string(record[kEventFlag]);
}

// A super-I/O call on {device, register, value}.
int RegisterCall(platform::SimState &state, unsigned long request, uint8_t *record)
{
    if (record[0] != kSuperioDevice || record[1] != kSuperioRegister) {
        return EINVAL;
    }
    if (request == KEST_BIOS_SUPERIO_WRITE) {
        state.SetNumber(kSuperioKey, record[2]);
    } else {
        record[2] = static_cast<uint8_t>(state.Number(kSuperioKey));
    }
    return 0;
}

// A call that stores or answers its argument's bytes.
void BytesCall(platform::SimState &state, const struct Ioctl &known, unsigned long request,
               void *argument)
{
    size_t size = _IOC_SIZE(request);
    std::string key = std::string("answer.") + known.name;
    if ((_IOC_DIR(request) & _IOC_WRITE) != 0) {
        const auto *bytes = static_cast<const uint8_t *>(argument);
        state.Set(key, HexBytes(std::vector<uint8_t>(bytes, bytes + size)));
        state.Count(std::string("stores.") + known.name);
    }
    if ((_IOC_DIR(request) & _IOC_READ) != 0) {
        std::vector<uint8_t> answer = Bytes(state.Text(key));
        answer.resize(size);
        memcpy(argument, answer.data(), size);
    }
}

// The answer set for a call, as a 32-bit integer.
int32_t AnswerNumber(const platform::SimState &state, const std::string &name)
{
    std::vector<uint8_t> bytes = Bytes(state.Text("answer." + name));
    bytes.resize(sizeof(int32_t));
    int32_t value = 0;
    memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace

std::string StateDir(const std::string &device)
{
    return StateDirOf(device);
}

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
    if (unlink(JournalPath(device).c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    return state.Save() ? 0 : -1;
}

int SetAnswer(const std::string &device, const std::string &name, const std::vector<uint8_t> &bytes)
{
    platform::SimState state(StateDir(device), false);
    if (!state.Ok()) {
        return -1;
    }
    state.Set("answer." + name, HexBytes(bytes));
    return state.Save() ? 0 : -1;
}

int SetAnswer(const std::string &device, const std::string &name, int32_t value)
{
    std::vector<uint8_t> bytes(sizeof value);
    memcpy(bytes.data(), &value, sizeof value);
    return SetAnswer(device, name, bytes);
}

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

unsigned Stores(const std::string &device, const std::string &name)
{
    platform::SimState state(StateDir(device), false);
    return state.Ok() ? state.Number("stores." + name) : 0;
}

int SetSuperioRegister(const std::string &device, uint8_t value)
{
    platform::SimState state(StateDir(device), false);
    if (!state.Ok()) {
        return -1;
    }
    state.SetNumber(kSuperioKey, value);
    return state.Save() ? 0 : -1;
}

int SuperioRegister(const std::string &device)
{
    platform::SimState state(StateDir(device), false);
    return state.Ok() ? static_cast<int>(state.Number(kSuperioKey)) : -1;
}

std::vector<Event> Events(const std::string &device)
{
    std::vector<Event> events;
    std::istringstream lines(platform::SimReadFile(JournalPath(device)));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Event event;
        std::string text;
        unsigned flag = 0;
        if (fields >> event.code >> event.length >> text >> flag && !text.empty()) {
            std::vector<uint8_t> bytes = Bytes(text.substr(1));
            event.text.assign(bytes.begin(), bytes.end());
            event.uartFlag = static_cast<uint8_t>(flag);
            events.push_back(event);
        }
    }
    return events;
}

namespace device {

int Open(const std::string &device)
{
    platform::SimState state(StateDir(device), true);
    if (!state.Ok()) {
        return -1;
    }
    return Finish(state, CountCall(state, "open"));
}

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
    if (error == 0 && known->acts == Acts::kResult) {
        int32_t result = AnswerNumber(state, known->name);
        return Finish(state, 0) == 0 ? result : -1;
    }
    if (error == 0 && _IOC_SIZE(request) > 0 && argument == nullptr) {
        error = EFAULT;
    }
    if (error == 0) {
        switch (known->acts) {
        case Acts::kRegister:
            error = RegisterCall(state, request, static_cast<uint8_t *>(argument));
            break;
        case Acts::kJournal:
            if (!platform::SimAppendLine(JournalPath(device),
                                         EventLine(static_cast<const uint8_t *>(argument)))) {
                error = errno;
            }
            break;
        default:
            BytesCall(state, *known, request, argument);
            break;
        }
    }
    return Finish(state, error);
}

}  // namespace device

}  // namespace kest::biossim
