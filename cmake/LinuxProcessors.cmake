# Linux on the other processors: each folder runtime/linux/PROCESSOR/ with a
# toolchain.cmake is a processor that self-extracting files can be made for.
# Where its cross compiler is installed, the main build drives a build of
# this tree for it (out/TARGET-build/, with that tool chain and the host's
# joining tools), which leaves its stored programs in out/TARGET/ (kevasfx
# and kevaexe, TARGET being linux-arm64 or linux-riscv64); then
# out/kevaexe-TARGET, the Linux converter with that self-extractor behind
# it, as out/kevaexe-windows is for Windows. The cross build's unit tests
# run under qemu-user as one test of this build. Sets KEVA_LINUX_TARGETS to
# the targets built, with KEVA_TARGET_SFX_<target> and KEVA_TARGET_QEMU_<target>.
option(KEVA_LINUX_PROCESSORS "Build for Linux on the other processors where their cross compilers are installed" ON)
set(KEVA_LINUX_TARGETS "")
if(NOT KEVA_LINUX_PROCESSORS OR NOT KEVA_FREESTANDING)
  return()
endif()
include(ExternalProject)

# keva_linux_processor(FOLDER): the build for the processor of runtime/linux/FOLDER/.
function(keva_linux_processor folder)
  set(dir ${CMAKE_SOURCE_DIR}/runtime/linux/${folder})
  include(${dir}/platform.cmake)
  set(target ${KEVA_PROCESSOR_TARGET})
  find_program(KEVA_CROSS_CXX_${folder} ${KEVA_PROCESSOR_CROSS}-g++)
  find_program(KEVA_QEMU_${folder} qemu-${folder})
  if(NOT KEVA_CROSS_CXX_${folder})
    message(STATUS "${target} programs: skipped, no ${KEVA_PROCESSOR_CROSS}-g++ "
                   "(Debian: g++-${KEVA_PROCESSOR_CROSS})")
    return()
  endif()
  message(STATUS "${target} programs: ${KEVA_CROSS_CXX_${folder}}")
  set(build ${CMAKE_BINARY_DIR}/${target}-build)
  set(out ${CMAKE_BINARY_DIR}/${target})
  ExternalProject_Add(${target}_programs
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${build}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${dir}/toolchain.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DKEVA_HOST_TOOLS=${KEVA_STAGE_DIR}
      -DKEVA_PROGRAMS_DIR=${out}
      -DKEVA_PACK=${KEVA_PACK}
    INSTALL_COMMAND ""
    # The sub-build knows its own sources: always ask it, it does only what changed.
    BUILD_ALWAYS ON
    DEPENDS stamp dropsections pack
    BUILD_BYPRODUCTS ${out}/kevasfx ${out}/kevaexe)

  set(joined ${CMAKE_BINARY_DIR}/kevaexe-${target})
  add_custom_command(OUTPUT ${joined}
    COMMAND stamp ${joined} StubOffset ${KEVA_STAGE_DIR}/kevaexe.trimmed ${out}/kevasfx
    DEPENDS stamp ${KEVA_STAGE_DIR}/kevaexe.trimmed ${out}/kevasfx
    COMMENT "Joining the Linux converter and the ${target} self-extractor")
  add_custom_target(kevaexe_${target} ALL DEPENDS ${joined})
  add_dependencies(kevaexe_${target} programs ${target}_programs)

  if(KEVA_QEMU_${folder})
    add_test(NAME ${target}_unit_tests
      COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure --timeout 300)
    set_tests_properties(${target}_unit_tests PROPERTIES TIMEOUT 600)
  else()
    message(STATUS "${target} tests: skipped, no qemu-${folder} (Debian: qemu-user)")
  endif()
  set(KEVA_LINUX_TARGETS ${KEVA_LINUX_TARGETS} ${target} PARENT_SCOPE)
  set(KEVA_TARGET_SFX_${target} ${out}/kevasfx PARENT_SCOPE)
  set(KEVA_TARGET_QEMU_${target} "${KEVA_QEMU_${folder}}" PARENT_SCOPE)
endfunction()

file(GLOB toolchains RELATIVE ${CMAKE_SOURCE_DIR}/runtime/linux
  ${CMAKE_SOURCE_DIR}/runtime/linux/*/toolchain.cmake)
foreach(toolchain ${toolchains})
  get_filename_component(folder ${toolchain} DIRECTORY)
  if(NOT folder STREQUAL KEVA_PROCESSOR)
    keva_linux_processor(${folder})
  endif()
endforeach()
