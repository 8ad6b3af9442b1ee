# Joins the programs: the self-extractor loses its section table, is packed
# (packer/, as the original was stored packed with LZEXE), is stamped
# with the packed file's length (StubSize) and becomes out/kevasfx; the
# converter loses its section table, is stamped with its own length
# (StubOffset) and is followed by out/kevasfx, which gives out/kevaexe.
# Built for another processor, the programs are joined by the host build's
# tools, in KEVA_HOST_TOOLS.
if(CMAKE_CROSSCOMPILING)
  foreach(tool stamp dropsections pack)
    add_executable(${tool} IMPORTED)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${KEVA_HOST_TOOLS}/${tool})
  endforeach()
else()
  add_subdirectory(tools)
  add_subdirectory(packer)
endif()

# Only a freestanding self-extractor can be packed: the unpacker is no
# dynamic loader, and the C library's start-up expects the kernel's.
include(CMakeDependentOption)
# The platform must have a packer (its platform.cmake says).
cmake_dependent_option(KEVA_PACK "Store the self-extractor packed" ON
  "KEVA_FREESTANDING;KEVA_PLATFORM_PACKER" OFF)

# Where the finished programs go: out/, or out/linux-PROCESSOR/ for another processor.
set(KEVA_PROGRAMS_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Where kevasfx and kevaexe go")
file(MAKE_DIRECTORY ${KEVA_PROGRAMS_DIR})
set(KEVASFX ${KEVA_PROGRAMS_DIR}/kevasfx)
set(KEVAEXE ${KEVA_PROGRAMS_DIR}/kevaexe)
# Another processor's unpacker is built here, by the cross compiler, from its
# entry, its call filter and packer/unpack.cc, as bytes for the host's
# pack tool.
set(KEVA_UNPACKER_BYTES)
if(KEVA_PACK AND KEVA_PLATFORM_UNPACKER)
  enable_language(ASM)
  add_executable(unpacker_image ${KEVA_PLATFORM_UNPACKER} ${CMAKE_SOURCE_DIR}/packer/unpack.cc)
  target_include_directories(unpacker_image PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(unpacker_image PRIVATE -Os -fPIC -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-jump-tables
    -fno-tree-loop-distribute-patterns ${KEVA_PROCESSOR_UNPACKER_FLAGS} -g0)
  target_link_options(unpacker_image PRIVATE -nostdlib -static ${KEVA_PROCESSOR_UNPACKER_FLAGS}
    -Wl,-T,${CMAKE_SOURCE_DIR}/packer/unpacker.ld -Wl,--build-id=none)
  set_target_properties(unpacker_image PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/packer/unpacker.ld)
  set(KEVA_UNPACKER_BYTES ${KEVA_STAGE_DIR}/unpacker.bin)
  add_custom_command(OUTPUT ${KEVA_UNPACKER_BYTES}
    COMMAND ${CMAKE_OBJCOPY} -O binary -j .text $<TARGET_FILE:unpacker_image> ${KEVA_UNPACKER_BYTES}
    DEPENDS unpacker_image)
endif()
set(KEVA_STAMP_TOOL stamp)
set(KEVA_PACKER_TOOL)
if(KEVA_PACK)
  message(STATUS "Stored self-extractor: packed")
  set(KEVA_PACKER_TOOL ${KEVA_PLATFORM_PACKER})
else()
  message(STATUS "Stored self-extractor: not packed")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/StoredProgram.cmake)
keva_stored_program(kevasfx ${KEVASFX} kevasfx_image STAMP StubSize PACKED WORK ${KEVA_STAGE_DIR})
keva_stored_program(kevaexe ${KEVAEXE} kevaexe_image STAMP StubOffset TAIL ${KEVASFX}
  WORK ${KEVA_STAGE_DIR})
add_custom_target(programs ALL DEPENDS ${KEVASFX} ${KEVAEXE})
