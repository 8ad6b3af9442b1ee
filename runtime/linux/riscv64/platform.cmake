# Linux on riscv64: the platform's declaration (its keys: cmake/Platforms.cmake),
# with the processor's part of the run-time layer; linux.cmake adds what
# every Linux processor shares.
set(KEVA_PLATFORM_TARGET linux-riscv64)
set(KEVA_PROCESSOR_CROSS riscv64-linux-gnu)
set(KEVA_PROCESSOR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/extensions.cc)
set(KEVA_PROCESSOR_MEMORY ${CMAKE_CURRENT_LIST_DIR}/../memory.cc)
# Outside the optimisation across files: the calls that the compiler makes
# of them on its own appear only after it, and must find them defined.
set(KEVA_PROCESSOR_MEMORY_FLAGS -fno-lto)
set(KEVA_PROCESSOR_START ${CMAKE_CURRENT_LIST_DIR}/entry.cc ${KEVA_PROCESSOR_MEMORY})
# The unpacker: this processor's entry before the stream's decoder in C++
# (packer/unpack.cc), which the host's pack tool puts at the head of the
# packed self-extractor.
set(KEVA_PLATFORM_UNPACKER ${CMAKE_CURRENT_LIST_DIR}/../../../packer/riscv64.S
  ${CMAKE_CURRENT_LIST_DIR}/../../../packer/riscv64calls.cc)
# No relaxation against a global pointer that nobody sets: the bytes run
# wherever they are copied.
set(KEVA_PROCESSOR_UNPACKER_FLAGS -mno-relax)
# Prologues and epilogues as calls of libgcc's shared ones: some 550 bytes
# less stream in the packed self-extractor.
set(KEVA_PLATFORM_CODEGEN -msave-restore)
include(${CMAKE_CURRENT_LIST_DIR}/../linux.cmake)
