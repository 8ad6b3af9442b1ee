# Linux on x86-64: the platform's declaration (its keys: cmake/Platforms.cmake),
# with the processor's part of the run-time layer; linux.cmake adds what
# every Linux processor shares.
set(KEVA_PLATFORM_TARGET linux-x86_64)
set(KEVA_PROCESSOR_CROSS x86_64-linux-gnu)
set(KEVA_PROCESSOR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sigreturn.cc)
set(KEVA_PROCESSOR_MEMORY ${CMAKE_CURRENT_LIST_DIR}/memory.cc)
set(KEVA_PROCESSOR_START ${CMAKE_CURRENT_LIST_DIR}/entry.cc ${KEVA_PROCESSOR_MEMORY})
# The unpacker is the pack tool's own (packer/stub.S), built on the host.
set(KEVA_PLATFORM_UNPACKER)
include(${CMAKE_CURRENT_LIST_DIR}/../linux.cmake)
