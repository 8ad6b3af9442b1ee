# Linux on x86-64: the processor's part of the run-time layer.
# KEVA_PROCESSOR_TARGET: the products' name (keva --sfx=linux-x86_64);
# KEVA_PROCESSOR_SOURCES: built into every Linux program, with or without a C
# library; KEVA_PROCESSOR_START: the start-up and memory routines of a
# program with none; KEVA_PROCESSOR_MEMORY: those routines alone.
set(KEVA_PROCESSOR_TARGET linux-x86_64)
set(KEVA_PROCESSOR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sigreturn.cc)
set(KEVA_PROCESSOR_MEMORY ${CMAKE_CURRENT_LIST_DIR}/memory.cc)
set(KEVA_PROCESSOR_START ${CMAKE_CURRENT_LIST_DIR}/entry.cc ${KEVA_PROCESSOR_MEMORY})
set(KEVA_PROCESSOR_PACKS ON)  # packer/ has its unpacker
