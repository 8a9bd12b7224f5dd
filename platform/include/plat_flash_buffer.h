#ifndef KEST_PLATFORM_PLAT_FLASH_BUFFER_H
#define KEST_PLATFORM_PLAT_FLASH_BUFFER_H

// The appliance kernel's vendor system call that allocates (1) or frees (0) the
// flash driver's buffer. 0, or -1 with errno; ENOSYS means a kernel without it.
// Beside a simulated flash the simulation answers (plat_flash_sim.h; not in
// an appliance build).

#ifdef __cplusplus
extern "C" {
#endif

int PlatFlashBuffer(int allocate);

#ifdef __cplusplus
}
#endif

#endif
