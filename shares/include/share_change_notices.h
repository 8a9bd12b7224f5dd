#ifndef KEST_SHARES_SHARE_CHANGE_NOTICES_H
#define KEST_SHARES_SHARE_CHANGE_NOTICES_H

// What share changes tell the services above them: the file services
// reloaded, a share's service link following its new name and path, a
// service's link removed, the Time Machine share renamed (old name null: set)
// or cleared, and a system event recorded. 0 or -1 each. Defined by the
// services library (services/share_change_calls.cpp).

namespace kest::shares::services {

int KESTServiceFileServiceReload();
int KESTServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szPath);
int KESTServiceLinkRemove(int id);
int KESTAFPTimeMachineSet(const char *szOldName, const char *szNewName);
int KESTAFPTimeMachineDel(const char *szName);
int KESTLogSet1(int category, int level, unsigned int id, const char *szArg1, const char *szArg2,
                const char *szArg3, const char *szArg4);

}  // namespace kest::shares::services

#endif
