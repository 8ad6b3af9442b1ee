# The platforms that self-extracting files are made for. A platform is an
# operating system and, where it matters, a processor; each one declares
# itself in a platform.cmake of its own folder: runtime/linux/PROCESSOR/
# for Linux on each processor, runtime/windows/, runtime/dos/. From those
# declarations keva_platform() builds each one (its build makes the stored
# programs with keva_stored_program(), cmake/StoredProgram.cmake: the
# loader's bytes, packed, stamped) and joins its self-extractor to the Linux
# converter, and they give keva's --sfx targets (keva/cli/sfx_targets.h.in),
# the completion's words (completion/), the install rules and the package's
# contents and overrides (dist/), and the tests (tests/CMakeLists.txt).
#
# A declaration sets:
#   KEVA_PLATFORM_TARGET    the name: keva --sfx=NAME, out/NAME/, lib/kevaexe/NAME/,
#                           and out/kevaexe-NAME, the Linux converter with its
#                           self-extractor behind it
#   KEVA_PLATFORM_PROGRAMS  the file names of its stored self-extractor and converter
#   KEVA_PLATFORM_BUILD     the build that makes them (a CMake source folder), run
#                           with the folder's toolchain.cmake and, beside ARGS,
#                           KEVA_HOST_TOOLS (the host's stamp, dropsections, pack
#                           and dospack), KEVA_PROGRAMS_DIR (out/NAME/), KEVA_PACK
#                           and KEVA_WERROR
#   KEVA_PLATFORM_ARGS      more settings for that build, and
#                           KEVA_PLATFORM_BYPRODUCTS more of its files that tests run
#   KEVA_PLATFORM_OPTION    the option that turns the platform off
#   KEVA_PLATFORM_COMPILER  the compilers that build it, and KEVA_PLATFORM_PACKAGES
#                           Debian's packages of them; KEVA_PLATFORM_PROBE, if set,
#                           a function(MISSING) that checks more and may set ARGS
#   KEVA_PLATFORM_CODEGEN   code-size flags beyond those of cmake/SmallCode.cmake
#   KEVA_PLATFORM_LINKER_SCRIPT  the stored programs' layout, and
#                           KEVA_PLATFORM_FLATTEN the command that writes the bytes
#                           the loader reads from the linked file (none: as linked)
#   KEVA_PLATFORM_PACKER    the host's tool that packs the self-extractor (pack,
#                           dospack), and KEVA_PLATFORM_UNPACKER the unpacker's
#                           sources that the platform's build makes for it
#                           (none: the tool's own, packer/stub.S or stub_pe.S)
#   KEVA_PLATFORM_RUNNER    what runs its programs on this machine (qemu-user,
#                           Wine, DOSBox), KEVA_PLATFORM_RUNNER_PACKAGES its package,
#                           and KEVA_PLATFORM_TESTS the folder of its tests
# Linux on the build's own processor is built by this tree itself (the top
# CMakeLists.txt); the others where their tool chains are installed.
#
# Sets KEVA_PLATFORMS_BUILT, the targets built here, each with
# KEVA_PLATFORM_<target>_DIR (its folder), _SYSTEM (its operating system),
# _OUT (its products' folder), _SFX (its stored self-extractor), _BUILD
# (its build's folder), _RUNNER (the runner found, or empty), _TESTS; and
# KEVA_SFX_TARGET_NAMES with
# KEVA_SFX_TARGET_FILES, keva's --sfx targets and where each stored
# self-extractor lies relative to the programs' folder (out/, lib/kevaexe/).
include(ExternalProject)
option(KEVA_LINUX_PROCESSORS "Build for Linux on the other processors where their cross compilers are installed" ON)
option(KEVA_WINDOWS "Build the Windows programs where mingw-w64 is installed" ON)
option(KEVA_DOS "Build the DOS programs where the tool chain is present" ON)

# The operating systems in the order keva lists their targets; Linux's
# processors are the folders of runtime/linux/ with a platform.cmake.
set(KEVA_PLATFORM_SYSTEMS linux windows dos)

set(KEVA_PLATFORMS_BUILT "")
# linux: the build's own processor.
set(KEVA_SFX_TARGET_NAMES linux)
set(KEVA_SFX_TARGET_FILES kevasfx)

# keva_platform(DIR SYSTEM): the platform that DIR/platform.cmake declares,
# of the operating system SYSTEM.
function(keva_platform dir system)
  set(own ${KEVA_PROCESSOR_DIR})
  include(${dir}/platform.cmake)
  get_filename_component(KEVA_PLATFORM_BUILD ${KEVA_PLATFORM_BUILD} ABSOLUTE)
  get_filename_component(KEVA_PLATFORM_TESTS ${KEVA_PLATFORM_TESTS} ABSOLUTE)
  set(target ${KEVA_PLATFORM_TARGET})
  list(GET KEVA_PLATFORM_PROGRAMS 0 sfx)
  list(GET KEVA_PLATFORM_PROGRAMS 1 exe)
  if(dir STREQUAL own)
    # This tree's own: out/kevasfx.
    set(KEVA_SFX_TARGET_NAMES ${KEVA_SFX_TARGET_NAMES} ${target} PARENT_SCOPE)
    set(KEVA_SFX_TARGET_FILES ${KEVA_SFX_TARGET_FILES} kevasfx PARENT_SCOPE)
    return()
  endif()
  set(KEVA_SFX_TARGET_NAMES ${KEVA_SFX_TARGET_NAMES} ${target} PARENT_SCOPE)
  set(KEVA_SFX_TARGET_FILES ${KEVA_SFX_TARGET_FILES} ${target}/${sfx} PARENT_SCOPE)

  if(NOT ${KEVA_PLATFORM_OPTION})
    message(STATUS "${target} programs: not built (${KEVA_PLATFORM_OPTION} is OFF)")
    return()
  endif()
  if(NOT EXISTS ${dir}/toolchain.cmake)
    message(STATUS "${target} programs: not built, ${dir} has no toolchain.cmake")
    return()
  endif()
  foreach(compiler ${KEVA_PLATFORM_COMPILER})
    string(MAKE_C_IDENTIFIER ${compiler} name)
    find_program(KEVA_COMPILER_${name} ${compiler})
    if(NOT KEVA_COMPILER_${name})
      list(JOIN KEVA_PLATFORM_PACKAGES " " packages)
      message(STATUS "${target} programs: not built, no ${compiler} (Debian: ${packages})")
      return()
    endif()
  endforeach()
  if(KEVA_PLATFORM_PROBE)
    cmake_language(CALL ${KEVA_PLATFORM_PROBE} missing)
    if(missing)
      message(STATUS "${target} programs: not built, the tool chain lacks ${missing}")
      return()
    endif()
  endif()
  message(STATUS "${target} programs: ${KEVA_COMPILER_${name}}")

  set(build ${CMAKE_BINARY_DIR}/${target}-build)
  set(out ${CMAKE_BINARY_DIR}/${target})
  set(host_tools stamp dropsections)
  if(KEVA_PLATFORM_PACKER)
    list(APPEND host_tools ${KEVA_PLATFORM_PACKER})
  endif()
  # What else of the build a test runs (the unit tests as the platform's program).
  list(TRANSFORM KEVA_PLATFORM_BYPRODUCTS PREPEND ${build}/ OUTPUT_VARIABLE byproducts)
  ExternalProject_Add(${target}_programs
    SOURCE_DIR ${KEVA_PLATFORM_BUILD}
    BINARY_DIR ${build}
    PREFIX ${build}/project
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${dir}/toolchain.cmake
      -DKEVA_HOST_TOOLS=${KEVA_STAGE_DIR}
      -DKEVA_PROGRAMS_DIR=${out}
      -DKEVA_PACK=${KEVA_PACK}
      -DKEVA_WERROR=${KEVA_WERROR}
      ${KEVA_PLATFORM_ARGS}
    INSTALL_COMMAND ""
    # The sub-build knows its own sources: always ask it, it does only what changed.
    BUILD_ALWAYS ON
    DEPENDS ${host_tools}
    BUILD_BYPRODUCTS ${out}/${sfx} ${out}/${exe} ${byproducts})

  # The Linux converter's program, stamped with its own length (StubOffset)
  # as in out/kevaexe, followed by the platform's stored self-extractor.
  set(joined ${CMAKE_BINARY_DIR}/kevaexe-${target})
  add_custom_command(OUTPUT ${joined}
    COMMAND stamp ${joined} StubOffset ${KEVA_STAGE_DIR}/kevaexe.flat ${out}/${sfx}
    DEPENDS stamp ${KEVA_STAGE_DIR}/kevaexe.flat ${out}/${sfx}
    COMMENT "Joining the Linux converter and the ${target} self-extractor")
  add_custom_target(kevaexe_${target} ALL DEPENDS ${joined})
  add_dependencies(kevaexe_${target} programs ${target}_programs)

  string(MAKE_C_IDENTIFIER ${KEVA_PLATFORM_RUNNER} runner)
  find_program(KEVA_RUNNER_${runner} NAMES ${KEVA_PLATFORM_RUNNER} PATHS /usr/lib/wine)
  if(NOT KEVA_RUNNER_${runner})
    message(STATUS "${target} tests: skipped, no ${KEVA_PLATFORM_RUNNER} (Debian: ${KEVA_PLATFORM_RUNNER_PACKAGES})")
  endif()
  set(KEVA_PLATFORMS_BUILT ${KEVA_PLATFORMS_BUILT} ${target} PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_DIR ${dir} PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_SYSTEM ${system} PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_OUT ${out} PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_SFX ${out}/${sfx} PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_BUILD ${build} PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_RUNNER "${KEVA_RUNNER_${runner}}" PARENT_SCOPE)
  set(KEVA_PLATFORM_${target}_TESTS ${KEVA_PLATFORM_TESTS} PARENT_SCOPE)
endfunction()

foreach(system ${KEVA_PLATFORM_SYSTEMS})
  set(root ${CMAKE_SOURCE_DIR}/runtime/${system})
  if(EXISTS ${root}/platform.cmake)
    keva_platform(${root} ${system})
  endif()
  file(GLOB declarations ${root}/*/platform.cmake)
  foreach(declaration ${declarations})
    get_filename_component(folder ${declaration} DIRECTORY)
    keva_platform(${folder} ${system})
  endforeach()
endforeach()
