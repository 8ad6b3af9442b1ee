# Linux on aarch64, cross compiled with Debian's aarch64-linux-gnu tool chain
# (gcc-aarch64-linux-gnu, g++-aarch64-linux-gnu); the tests run under qemu-user
# (Debian: qemu-user), which CMake starts for each test program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/processor.cmake)
set(KEVA_CROSS_PREFIX ${KEVA_PROCESSOR_CROSS})
set(CMAKE_C_COMPILER ${KEVA_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KEVA_CROSS_PREFIX}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KEVA_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${KEVA_CROSS_PREFIX})
