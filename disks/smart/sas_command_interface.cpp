#include "kest_smart.h"

// S.M.A.R.T. is not read from SAS disks.
int sas_command_interface(int, int, unsigned char *)
{
    return -1;
}
