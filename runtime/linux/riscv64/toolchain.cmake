# Linux on riscv64, cross compiled with Debian's riscv64-linux-gnu tool chain
# (gcc-riscv64-linux-gnu, g++-riscv64-linux-gnu), the tests run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/../crosstoolchain.cmake)
