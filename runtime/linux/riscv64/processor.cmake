# Linux on riscv64: the processor's part of the run-time layer.
# KEVA_PROCESSOR_TARGET: the products' name (out/linux-riscv64/kevasfx, keva --sfx=linux-riscv64);
# KEVA_PROCESSOR_CROSS: the prefix of the cross tool chain's programs;
# KEVA_PROCESSOR_SOURCES: built into every Linux program, with or without a C
# library; KEVA_PROCESSOR_START: the start-up and memory routines of a
# program with none; KEVA_PROCESSOR_MEMORY: those routines alone.
set(KEVA_PROCESSOR_TARGET linux-riscv64)
set(KEVA_PROCESSOR_CROSS riscv64-linux-gnu)
set(KEVA_PROCESSOR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/extensions.cc)
set(KEVA_PROCESSOR_MEMORY ${CMAKE_CURRENT_LIST_DIR}/../memory.cc)
# Outside the optimisation across files: the calls that the compiler makes
# of them on its own appear only after it, and must find them defined.
set(KEVA_PROCESSOR_MEMORY_FLAGS -fno-lto)
set(KEVA_PROCESSOR_START ${CMAKE_CURRENT_LIST_DIR}/entry.cc ${KEVA_PROCESSOR_MEMORY})
# The unpacker: this processor's entry before the stream's decoder in C++
# (build/pack/unpack.cc), which the host's pack tool puts at the head of the
# packed self-extractor.
set(KEVA_PROCESSOR_PACKS ON)
set(KEVA_PROCESSOR_UNPACKER ${CMAKE_CURRENT_LIST_DIR}/../../../build/pack/riscv64.S
  ${CMAKE_CURRENT_LIST_DIR}/../../../build/pack/riscv64calls.cc)
# No relaxation against a global pointer that nobody sets: the bytes run
# wherever they are copied.
set(KEVA_PROCESSOR_UNPACKER_FLAGS -mno-relax)
# Prologues and epilogues as calls of libgcc's shared ones: some 550 bytes
# less stream in the packed self-extractor.
set(KEVA_PROCESSOR_CODEGEN -msave-restore)
