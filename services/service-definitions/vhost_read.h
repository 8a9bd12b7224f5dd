#ifndef KEST_SERVICES_VHOST_READ_H
#define KEST_SERVICES_VHOST_READ_H

// Reading one virtual-host file of the web server.

#include "kest_port_conflict.h"

namespace kest::services {

// Appends the file's complete hosts, of the given type, at **tail (moving it
// on) and counts them. A missing file adds nothing; false on a format error,
// with what was appended before it kept.
bool VHostFileRead(const char *path, int type, KEST_VHOST_INFO ***tail, int *count);

}  // namespace kest::services

#endif
