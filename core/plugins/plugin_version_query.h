#ifndef KEST_CORE_PLUGIN_VERSION_QUERY_H
#define KEST_CORE_PLUGIN_VERSION_QUERY_H

namespace kest::core {

// How long a script may take to answer "--sdk-mod-ver" (10 s) before it is
// killed and taken as one without a version. Tests shorten it.
extern int pluginVersionQueryMs;

}  // namespace kest::core

#endif
