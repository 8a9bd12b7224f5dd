#ifndef KEST_UPDATER_CKSUM_OUTPUT_H
#define KEST_UPDATER_CKSUM_OUTPUT_H

// The per-file command's output in /tmp: written and read back through the
// one descriptor of root's own file at the name, never opened by name again.

namespace updt::cksum {

// Compares the first two words of the first line the descriptor holds, from
// its start, with the two texts: 0, or KEST_CKSUM_ERR_MISMATCH.
int CheckOutputAt(int fd, const char *crc, const char *size);

}  // namespace updt::cksum

#endif
