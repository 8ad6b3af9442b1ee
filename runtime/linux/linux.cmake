# What every Linux processor's declaration shares (each processor's
# platform.cmake includes this file last): the products, their build (this
# tree, configured for the processor), the linker script, the packer, and
# how the tests run on another processor (qemu-user, tests/linux/). The
# processor's folder is the one of the declaration that includes this file.
# Beside the keys of every platform (cmake/Platforms.cmake) a processor's
# declaration sets the processor's part of the run-time layer:
#   KEVA_PROCESSOR_CROSS    the prefix of its cross tool chain's programs
#   KEVA_PROCESSOR_SOURCES  built into every Linux program, with or without a C library
#   KEVA_PROCESSOR_START    the start-up and memory routines of a program with none
#   KEVA_PROCESSOR_MEMORY   those routines alone, with KEVA_PROCESSOR_MEMORY_FLAGS
#   KEVA_PROCESSOR_UNPACKER_FLAGS  how its unpacker is compiled and linked
get_filename_component(KEVA_PROCESSOR_NAME ${CMAKE_PARENT_LIST_FILE} DIRECTORY)
get_filename_component(KEVA_PROCESSOR_NAME ${KEVA_PROCESSOR_NAME} NAME)
set(KEVA_PLATFORM_PROGRAMS kevasfx kevaexe)
set(KEVA_PLATFORM_BUILD ${CMAKE_CURRENT_LIST_DIR}/../..)
set(KEVA_PLATFORM_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE})
set(KEVA_PLATFORM_OPTION KEVA_LINUX_PROCESSORS)
set(KEVA_PLATFORM_COMPILER ${KEVA_PROCESSOR_CROSS}-g++)
set(KEVA_PLATFORM_PACKAGES g++-${KEVA_PROCESSOR_CROSS})
set(KEVA_PLATFORM_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/program.ld)
set(KEVA_PLATFORM_PACKER pack)
# The loader reads no section table: the host's dropsections drops it.
set(KEVA_PLATFORM_FLATTEN dropsections)
set(KEVA_PLATFORM_RUNNER qemu-${KEVA_PROCESSOR_NAME})
set(KEVA_PLATFORM_RUNNER_PACKAGES qemu-user)
set(KEVA_PLATFORM_TESTS ${CMAKE_CURRENT_LIST_DIR}/../../tests/linux)
# The Linux run-time layer's own sources, for every processor.
set(RUNTIME_LINUX
  cmdline.cc errortable.cc files.cc foldertree.cc keyboard.cc program.cc replace.cc screen.cc
  startup.cc sys.cc terminal.cc)
list(TRANSFORM RUNTIME_LINUX PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
