# The DOS programs and their tests, included by the top CMakeLists.txt.
#
# The programs are a build of their own (runtime/dos/programs/, with toolchain.cmake),
# run as an external project so that none of this tree's flags (the
# sanitizers' among them) reach them; it leaves its products in out/dos/.
# It needs GCC that compiles -m16 code, GNU ld with the elf_i386 emulation
# and objcopy: Debian's gcc, g++ and binutils. Without them the DOS programs
# are skipped, with one message. The DOS run-time's logic that needs no DOS
# is tested on the host whatever the tool chain (runtime/dos/), the programs
# in DOSBox where it is installed (tests/dos/).
# Sets KEVA_DOS_SFX, the stored DOS self-extractor that the joining step puts behind
# the Linux converter (out/kevaexe-dos), or leaves it empty.
option(KEVA_DOS "Build the DOS programs where the tool chain is present" ON)
set(KEVA_DOS_SFX "")

add_subdirectory(runtime/dos)

set(KEVA_DOS_OUT ${CMAKE_BINARY_DIR}/dos)
set(KEVA_DOS_TEST_DIR ${KEVA_DOS_OUT}/test)

# Whether the tool chain is here; the first piece missing in Missing.
function(keva_dos_tool_chain missing)
  set(lacking "")
  find_program(KEVA_DOS_CC NAMES gcc)
  find_program(KEVA_DOS_CXX NAMES g++)
  find_program(KEVA_DOS_LD NAMES ld)
  find_program(KEVA_DOS_OBJCOPY NAMES objcopy)
  if(NOT KEVA_DOS_CC OR NOT KEVA_DOS_CXX)
    set(lacking "gcc and g++ (Debian: gcc g++)")
  elseif(NOT KEVA_DOS_LD OR NOT KEVA_DOS_OBJCOPY)
    set(lacking "ld and objcopy (Debian: binutils)")
  else()
    execute_process(COMMAND ${KEVA_DOS_CXX} -m16 -march=i386 -ffreestanding -fsyntax-only -x c++ /dev/null
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND ${KEVA_DOS_LD} -V OUTPUT_VARIABLE emulations ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(lacking "a g++ that compiles -m16 code")
    elseif(NOT emulations MATCHES "elf_i386")
      set(lacking "an ld with the elf_i386 emulation")
    endif()
  endif()
  set(${missing} "${lacking}" PARENT_SCOPE)
endfunction()

if(NOT KEVA_DOS)
  message(STATUS "DOS programs (out/dos/, out/kevaexe-dos): not built (KEVA_DOS is OFF)")
  return()
endif()
keva_dos_tool_chain(missing)
if(missing)
  message(STATUS "DOS programs (out/dos/, out/kevaexe-dos): not built, the tool chain lacks ${missing}")
  return()
endif()
message(STATUS "DOS programs: ${KEVA_DOS_CXX} -m16, ${KEVA_DOS_LD}; products in ${KEVA_DOS_OUT}")

include(ExternalProject)
ExternalProject_Add(dos_programs
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/runtime/dos/programs
  BINARY_DIR ${CMAKE_BINARY_DIR}/dos-build
  PREFIX ${CMAKE_BINARY_DIR}/dos-build/project
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/runtime/dos/toolchain.cmake
    -DKEVA_DOS_CC=${KEVA_DOS_CC} -DKEVA_DOS_CXX=${KEVA_DOS_CXX}
    -DCMAKE_LINKER=${KEVA_DOS_LD} -DKEVA_OBJCOPY=${KEVA_DOS_OBJCOPY}
    -DKEVA_STAMP=$<TARGET_FILE:stamp> -DKEVA_DOSPACK=$<TARGET_FILE:dospack>
    -DKEVA_DOS_OUT=${KEVA_DOS_OUT}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KEVA_DOS_OUT}/KEVASFX.EXE ${KEVA_DOS_OUT}/KEVAEXE.EXE)
# The build's own tools, which cmake/LinuxPrograms.cmake defines after this file.
add_dependencies(dos_programs stamp dospack)
set(KEVA_DOS_SFX ${KEVA_DOS_OUT}/KEVASFX.EXE)

add_subdirectory(tests/dos)
