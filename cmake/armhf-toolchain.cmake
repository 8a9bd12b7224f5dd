# The appliance's own target: 32-bit ARM, hard float (Debian armhf), built
# with clang for that target over the cross toolchain's C++ library (which
# compiles this tree twice as fast as the cross g++ does) and run on this
# machine under qemu-user.
#
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake \
#         -DKEST_NATIVE_TOOLS_DIR=build/asan/bin -DKEST_DB185_LIBRARY=<libdb1.so.2 for armhf>
#
# The libraries come from the machine's armhf multiarch packages; Berkeley DB
# 1.85 has no multiarch form, so scripts/setup --armhf unpacks it into the
# build tree and KEST_DB185_LIBRARY names it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
# ARM rather than Thumb-2 code: UndefinedBehaviorSanitizer takes the odd
# addresses of Thumb functions for misaligned pointers.
set(CMAKE_C_FLAGS_INIT "-marm")
set(CMAKE_CXX_FLAGS_INIT "-marm")

# Without a binfmt handler (none is registered on this machine) the target's
# programs run only with the emulator in front of them.
find_program(KEST_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KEST_QEMU_ARM}")

# Programs are the machine's; libraries, headers and packages only the
# target's (the multiarch folders of the machine's own root).
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config, which some find modules ask first, answers with the target's
# packages too.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
