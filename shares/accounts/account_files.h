#ifndef KEST_SHARES_ACCOUNT_FILES_H
#define KEST_SHARES_ACCOUNT_FILES_H

// The source files the account databases are built from and stamped with.

namespace kest::shares {

inline constexpr char kPasswdFile[] = "/etc/passwd";
inline constexpr char kShadowFile[] = "/etc/shadow";
inline constexpr char kUserConfFile[] = "/etc/kestuser.conf";
inline constexpr char kAppPrivilegeFile[] = "/etc/kestappprivilege.conf";
inline constexpr char kSmbPasswdFile[] = "/usr/kest/etc/private/smbpasswd";
inline constexpr char kGroupFile[] = "/etc/group";
inline constexpr char kGroupDescFile[] = "/etc/group_desc";

}  // namespace kest::shares

#endif
