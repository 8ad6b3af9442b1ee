# Linux on aarch64, cross compiled with Debian's aarch64-linux-gnu tool chain
# (gcc-aarch64-linux-gnu, g++-aarch64-linux-gnu), the tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/../crosstoolchain.cmake)
