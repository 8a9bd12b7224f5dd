/*
 * Sets an open serial port to 9600 baud, 8 data bits, no parity and one stop bit, starting from
 * the settings it already has.
 */
#include <cerrno>
#include <cstring>
#include <syslog.h>
#include <termios.h>

#include "kestautopower.h"
#include "qlib_err.h"
#include "qlib_log.h"

int uart2_port_setup(int fd)
{
    QLIB_ARG_CHECK(0 <= fd, fd, -1);
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0) {
        // Unreadable settings are not an error here: the work goes on from zeroed ones, and
        // tcsetattr decides.
        memset(&settings, 0, sizeof settings);
    }
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    // CSIZE is a mask of several bits, so it must be cleared before CS8 is put in.
    settings.c_cflag &=
        ~static_cast<tcflag_t>(CSIZE | CSTOPB | CREAD | PARENB | PARODD | CLOCAL | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_lflag = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        // errno is kept before the logging can change it.
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Set uart2 to 9600 8N1 failed: %s", strerror(error));
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_OPERATION));
        return -1;
    }
    return 0;
}
