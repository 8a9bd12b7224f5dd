#ifndef KEST_PLATFORM_PLAT_APPLIANCE_ROOT_H
#define KEST_PLATFORM_PLAT_APPLIANCE_ROOT_H

// Whether this process stands on an appliance's own root file system, where
// code may rewrite the appliance's settings files. An appliance build always
// does; any other build only inside the test sandbox, which marks its root
// with "/.kestsandbox". Everywhere else the appliance paths are this
// machine's own files.

#ifdef __cplusplus
extern "C" {
#endif

// 1 or 0.
int PlatApplianceRoot(void);

#ifdef __cplusplus
}
#endif

#endif
