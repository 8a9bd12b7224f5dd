/*
 * Builds a layer operation table whose functions write down their calls and answer from settings
 * the test makes. A RecordingRows object fills three rows, points gpKestVSpaceLayers at them and
 * puts the former table back when it is destroyed. Code that walks the table then reaches the
 * templates here, which add a line to Knobs().calls and look up their answer in the other members
 * of the same object. Those settings outlive a RecordingRows object, so a test that needs a fresh
 * start has to reset them itself.
 */
#include "storage/sandboxed/vspace_recording_rows.h"

#include <cstdio>

namespace kest::test {

namespace {

// The configuration lists and configurations the rows hand out: texts that
// name them, so the calls can say which they got.
std::string gList[3] = {"HA-list", "SNAPSHOT_ORG-list", "FCACHE-list"};
std::string gConfig[3] = {"HA-config", "SNAPSHOT_ORG-config", "FCACHE-config"};

// A row's index picks its entry in kNames, kTypes, gList and gConfig alike, so the four arrays
// must keep the same order.
constexpr const char *kNames[3] = {"HA", "SNAPSHOT_ORG", "FCACHE"};
constexpr int kTypes[3] = {VSPACE_TYPE_HA, VSPACE_TYPE_SNAPSHOT_ORG, VSPACE_TYPE_FCACHE};

std::string Text(const char *text)
{
    return text != nullptr ? text : "(null)";
}

std::string ConfigName(const void *config)
{
    // The cast holds only for pointers to std::string, which is what ConfGet and ConfSearch hand
    // out.
    return config != nullptr ? *static_cast<const std::string *>(config) : "none";
}

int Answer(const std::string &call)
{
    Knobs().calls.push_back(call);
    // The key is the call up to its second space: "create HA on /dev/md2 config=none" is looked up
    // as "create HA". A removal is recorded with the word delete, so its key is "delete HA".
    size_t second = call.find(' ', call.find(' ') + 1);
    auto found = Knobs().results.find(call.substr(0, second));
    return found != Knobs().results.end() ? found->second : 0;
}

// The index is a template argument, so each row gets a function of its own that knows its name
// without being told by the arguments.
template <int I>
int Create(const VSPACE_OP_ARGS *args, char *out, int size)
{
    int result = Answer("create " + std::string(kNames[I]) + " on " + Text(args->szDevPath) +
                        " config=" + ConfigName(args->pConfig));
    // The device name is written even when the answer is a failure. On HA(/dev/md2), row 1 gives
    // SNAPSHOT_ORG(HA(/dev/md2)).
    snprintf(out, static_cast<size_t>(size), "%s(%s)", kNames[I], args->szDevPath);
    return result;
}

template <int I>
int Remove(const VSPACE_OP_ARGS *args)
{
    return Answer("delete " + std::string(kNames[I]) + " " + Text(args->szDevPath) + " under " +
                  Text(args->szUnderDevPath));
}

template <int I>
int Load(const VSPACE_OP_ARGS *args, char *out, int size)
{
    int result = Answer("load " + std::string(kNames[I]) + " on " + Text(args->szDevPath) +
                        " config=" + ConfigName(args->pConfig));
    snprintf(out, static_cast<size_t>(size), "%s(%s)", kNames[I], args->szDevPath);
    return result;
}

template <int I>
int Unload(const VSPACE_OP_ARGS *args)
{
    return Answer("unload " + std::string(kNames[I]) + " " + Text(args->szDevPath));
}

template <int I>
int Change(const VSPACE_CHANGE_ARGS *args)
{
    return Answer("change " + std::string(kNames[I]) + " flags=" + std::to_string(args->flags) +
                  " uuid=" + Text(args->szSpaceUUID) + " raid=" + Text(args->szNewRaidUUID) +
                  " path=" + Text(args->szNewSpacePath));
}

template <int I>
int Resize(const VSPACE_DEV_ARGS *args)
{
    return Answer("resize " + std::string(kNames[I]) + " " + Text(args->szDevPath));
}

template <int I>
int AppliesTo(const VSPACE_SUPPORT_QUERY *query)
{
    Knobs().calls.push_back(
        "applies " + std::string(kNames[I]) + " type=" + std::to_string(query->spaceType) +
        " config=" + ConfigName(query->pConfig) + " action=" + std::to_string(query->action) +
        " create=" + std::to_string(query->create));
    // The reply comes from a set of names and not from results, so an entry such as "applies HA"
    // in results has no effect.
    return Knobs().inapplicable.count(kNames[I]) != 0 ? 0 : 1;
}

template <int I>
int Supported()
{
    Knobs().calls.push_back("supported " + std::string(kNames[I]));
    return Knobs().unsupported.count(kNames[I]) != 0 ? 0 : 1;
}

template <int I>
int ConfSearch(const VSPACE_CONF_QUERY *query, void **config)
{
    Knobs().calls.push_back("search " + std::string(kNames[I]) + " in " +
                            ConfigName(query->pConfList));
    // When nothing is found, the caller's config pointer is left as it was.
    if (Knobs().found.count(kNames[I]) == 0) {
        return 0;
    }
    *config = &gConfig[I];
    return 1;
}

template <int I>
void *ConfGet()
{
    Knobs().calls.push_back("list " + std::string(kNames[I]));
    return Knobs().lists.count(kNames[I]) != 0 ? &gList[I] : nullptr;
}

template <int I>
void ConfFree(void *list)
{
    // The lists are static strings, so there is nothing to release and the call is only recorded.
    Knobs().calls.push_back("free " + std::string(kNames[I]) + " " + ConfigName(list));
}

template <int I>
VSPACE_LAYER_IMPL RowOf(bool empty)
{
    VSPACE_LAYER_IMPL row{};
    row.type = kTypes[I];
    row.szName = kNames[I];
    // An empty row still carries its type and name, so it can be found in the table but has no
    // operation to call.
    if (empty) {
        return row;
    }
    row.create = Create<I>;
    row.remove = Remove<I>;
    row.load = Load<I>;
    row.unload = Unload<I>;
    row.change = Change<I>;
    // noResize is read while the table is built, so it must be set before the RecordingRows object
    // is made. The other settings are read at each call and may change later.
    row.resize = Knobs().noResize.count(kNames[I]) != 0 ? nullptr : Resize<I>;
    row.appliesTo = AppliesTo<I>;
    row.supported = Supported<I>;
    row.confSearch = ConfSearch<I>;
    row.confGet = ConfGet<I>;
    row.confFree = ConfFree<I>;
    return row;
}

}  // namespace

RowKnobs &Knobs()
{
    static RowKnobs knobs;
    return knobs;
}

RecordingRows::RecordingRows(bool emptySlots) : saved_(gpKestVSpaceLayers)
{
    // The vector is filled before its address is taken, and must not grow afterwards, since the
    // global pointer would be left on freed memory. A zeroed row follows the three named ones.
    rows_ = {RowOf<0>(emptySlots), RowOf<1>(emptySlots), RowOf<2>(emptySlots), VSPACE_LAYER_IMPL{}};
    gpKestVSpaceLayers = rows_.data();
}

RecordingRows::~RecordingRows()
{
    // This runs before rows_ is destroyed, so the global never points at a dead table. Nested
    // objects must end in reverse order for the right table to return.
    gpKestVSpaceLayers = saved_;
}

}  // namespace kest::test
