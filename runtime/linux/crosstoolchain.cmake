# The cross tool chain of Linux on another processor, for that processor's
# toolchain.cmake, which sets CMAKE_SYSTEM_PROCESSOR first: Debian's
# PREFIX-gcc and PREFIX-g++ (the prefix from its platform.cmake), their
# libraries and headers under /usr/PREFIX, and qemu-user (Debian: qemu-user)
# to run the test programs, which CMake starts for each.
set(CMAKE_SYSTEM_NAME Linux)
include(${CMAKE_CURRENT_LIST_DIR}/${CMAKE_SYSTEM_PROCESSOR}/platform.cmake)
set(KEVA_CROSS_PREFIX ${KEVA_PROCESSOR_CROSS})
set(CMAKE_C_COMPILER ${KEVA_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KEVA_CROSS_PREFIX}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KEVA_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${KEVA_CROSS_PREFIX})
