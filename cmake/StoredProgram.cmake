# keva_stored_program(NAME OUTPUT IMAGE [STAMP TAG] [PACKED] [TAIL FILE] [WORK DIR]):
# makes OUTPUT, a finished program, from the linked program of the target
# IMAGE, the same way on every platform (the build of each one includes this
# file): the bytes the loader reads (KEVA_PLATFORM_FLATTEN, the command that
# writes them from the linked file, as dropsections drops an ELF program's
# section table and objcopy writes DOS's flat file; without it the linked
# file as it is), in DIR/NAME.flat; with PACKED, packed by the platform's
# packer, KEVA_PACKER_TOOL (none: stored as linked), behind
# KEVA_UNPACKER_BYTES where the platform's build makes its unpacker, in
# DIR/NAME.packed; then, with STAMP, the length stamp TAG given the stored
# file's length (KEVA_STAMP_TOOL) and FILE appended; dospack writes the
# stamp itself. DIR is the current binary folder unless WORK says.
function(keva_stored_program name output image)
  cmake_parse_arguments(P "PACKED" "STAMP;TAIL;WORK" "" ${ARGN})
  set(work ${CMAKE_CURRENT_BINARY_DIR})
  if(P_WORK)
    set(work ${P_WORK})
  endif()
  set(stored $<TARGET_FILE:${image}>)
  if(KEVA_PLATFORM_FLATTEN)
    set(stored ${work}/${name}.flat)
    add_custom_command(OUTPUT ${stored}
      COMMAND ${KEVA_PLATFORM_FLATTEN} $<TARGET_FILE:${image}> ${stored}
      DEPENDS ${image})
  endif()
  if(P_PACKED AND KEVA_PACKER_TOOL AND KEVA_PLATFORM_PACKER STREQUAL "dospack")
    add_custom_command(OUTPUT ${output}
      COMMAND ${KEVA_PACKER_TOOL} ${KEVA_UNPACKER_BYTES} ${stored} ${output} ${P_STAMP}
      DEPENDS ${KEVA_PACKER_TOOL} ${KEVA_UNPACKER_BYTES} ${stored} ${image}
      COMMENT "Packing and stamping ${output}")
    return()
  endif()
  if(P_PACKED AND KEVA_PACKER_TOOL)
    set(packed ${work}/${name}.packed)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${KEVA_PACKER_TOOL} ${stored} ${packed} ${KEVA_UNPACKER_BYTES}
      DEPENDS ${KEVA_PACKER_TOOL} ${stored} ${KEVA_UNPACKER_BYTES} ${image}
      COMMENT "Packing ${name}")
    set(stored ${packed})
  endif()
  if(P_STAMP)
    add_custom_command(OUTPUT ${output}
      COMMAND ${KEVA_STAMP_TOOL} ${output} ${P_STAMP} ${stored} ${P_TAIL}
      DEPENDS ${KEVA_STAMP_TOOL} ${stored} ${P_TAIL} ${image}
      COMMENT "Stamping ${output} with its length")
  else()
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${stored} ${output}
      DEPENDS ${stored} ${image})
  endif()
endfunction()
