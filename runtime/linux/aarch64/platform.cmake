# Linux on aarch64: the platform's declaration (its keys: cmake/Platforms.cmake),
# with the processor's part of the run-time layer; linux.cmake adds what
# every Linux processor shares.
set(KEVA_PLATFORM_TARGET linux-arm64)
set(KEVA_PROCESSOR_CROSS aarch64-linux-gnu)
set(KEVA_PROCESSOR_SOURCES)
set(KEVA_PROCESSOR_MEMORY ${CMAKE_CURRENT_LIST_DIR}/../memory.cc)
# Outside the optimisation across files: the calls that the compiler makes
# of them on its own appear only after it, and must find them defined.
set(KEVA_PROCESSOR_MEMORY_FLAGS -fno-lto)
set(KEVA_PROCESSOR_START ${CMAKE_CURRENT_LIST_DIR}/entry.cc ${KEVA_PROCESSOR_MEMORY})
# The unpacker: this processor's entry before the stream's decoder in C++
# (packer/unpack.cc), which the host's pack tool puts at the head of the
# packed self-extractor.
set(KEVA_PLATFORM_UNPACKER ${CMAKE_CURRENT_LIST_DIR}/../../../packer/aarch64.S
  ${CMAKE_CURRENT_LIST_DIR}/../../../packer/aarch64calls.cc)
# The tiny code model (the program and its static storage are smaller than
# the 1 MiB it asks for; a folder's larger lists live in memory mapped as it
# runs): an address is one ADR, not ADRP and ADD; 240 bytes less stream in
# the packed self-extractor. No frame pointer (Debian's compiler keeps one by
# default), in the program and in the unpacker: 84 bytes less.
set(KEVA_PLATFORM_CODEGEN -mcmodel=tiny -fomit-frame-pointer)
set(KEVA_PROCESSOR_UNPACKER_FLAGS -fomit-frame-pointer)
include(${CMAKE_CURRENT_LIST_DIR}/../linux.cmake)
