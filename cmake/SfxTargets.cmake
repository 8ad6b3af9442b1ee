# The targets that keva --sfx=TARGET makes self-extracting files for, and
# where each one's stored self-extractor lies, relative to the programs in a
# build tree (out/) and to lib/kevaexe/ in an install tree: "linux", the
# build's own processor; linux-PROCESSOR for each runtime/linux/PROCESSOR/
# (out/linux-arm64/kevasfx ...; the build's own processor's is kevasfx);
# windows and dos. Sets KEVA_SFX_TARGET_NAMES and KEVA_SFX_TARGET_FILES,
# two lists in the same order, from which keva's table and the completion's
# words are made.
set(KEVA_SFX_TARGET_NAMES linux)
set(KEVA_SFX_TARGET_FILES kevasfx)
# keva_sfx_target_of(FOLDER): the target of runtime/linux/FOLDER/, in target.
function(keva_sfx_target_of folder)
  include(${CMAKE_SOURCE_DIR}/runtime/linux/${folder}/platform.cmake)
  set(target ${KEVA_PROCESSOR_TARGET} PARENT_SCOPE)
endfunction()
file(GLOB processors RELATIVE ${CMAKE_SOURCE_DIR}/runtime/linux
  ${CMAKE_SOURCE_DIR}/runtime/linux/*/platform.cmake)
foreach(processor ${processors})
  get_filename_component(folder ${processor} DIRECTORY)
  keva_sfx_target_of(${folder})
  list(APPEND KEVA_SFX_TARGET_NAMES ${target})
  if(folder STREQUAL KEVA_PROCESSOR)
    list(APPEND KEVA_SFX_TARGET_FILES kevasfx)
  else()
    list(APPEND KEVA_SFX_TARGET_FILES ${target}/kevasfx)
  endif()
endforeach()
list(APPEND KEVA_SFX_TARGET_NAMES windows dos)
list(APPEND KEVA_SFX_TARGET_FILES windows/kevasfx.exe dos/KEVASFX.EXE)
