# Cross-compiles for 64-bit ARM Linux (Debian's arm64) with Debian's aarch64
# compiler, against the arm64 libraries installed beside the machine's own by
# multiarch (libsdl2-dev:arm64, libpng-dev:arm64): scripts/install-deps.sh
# --cross installs both. The programs the build runs itself (the icons, the man
# pages) run under qemu-user, as the checks run the rest.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and CMake packages from /usr/lib/aarch64-linux-gnu, headers from
# /usr/include (the compiler also searches /usr/include/aarch64-linux-gnu).
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The multiarch arm64 C library puts its loader at /lib/ld-linux-aarch64.so.1,
# where qemu finds it without a prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
