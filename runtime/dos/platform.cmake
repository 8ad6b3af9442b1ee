# DOS (real mode, a 386 or later): the platform's declaration (its keys:
# cmake/Platforms.cmake). Built by the host's GCC with -m16 and GNU ld for
# elf_i386 (toolchain.cmake) in the build of programs/, laid out and given
# its MZ header by dos.ld, packed by the host's dospack behind the real-mode
# unpacker packer/stub_dos.S, which this build assembles; tested in DOSBox
# (tests/dos/). Its code-size flags are the tool chain's.
set(KEVA_PLATFORM_TARGET dos)
set(KEVA_PLATFORM_PROGRAMS KEVASFX.EXE KEVAEXE.EXE)
set(KEVA_PLATFORM_BUILD ${CMAKE_CURRENT_LIST_DIR}/programs)
set(KEVA_PLATFORM_OPTION KEVA_DOS)
set(KEVA_PLATFORM_COMPILER g++)
set(KEVA_PLATFORM_PACKAGES gcc g++ binutils)
set(KEVA_PLATFORM_PROBE keva_dos_tool_chain)
set(KEVA_PLATFORM_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos.ld)
# The loader reads the flat file that objcopy writes (KEVA_OBJCOPY, the
# probe's, is given to the build).
set(KEVA_PLATFORM_FLATTEN ${KEVA_OBJCOPY} -O binary)
set(KEVA_PLATFORM_CODEGEN)
set(KEVA_PLATFORM_PACKER dospack)
set(KEVA_PLATFORM_UNPACKER ${CMAKE_CURRENT_LIST_DIR}/../../packer/stub_dos.S)
set(KEVA_PLATFORM_RUNNER dosbox)
set(KEVA_PLATFORM_RUNNER_PACKAGES dosbox)
set(KEVA_PLATFORM_TESTS ${CMAKE_CURRENT_LIST_DIR}/../../tests/dos)

# keva_dos_tool_chain(MISSING): whether the host's tool chain compiles -m16
# code and links it for elf_i386; the first piece missing in MISSING, and the
# tools in KEVA_PLATFORM_ARGS for the build of programs/.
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
  set(KEVA_PLATFORM_ARGS -DKEVA_DOS_CC=${KEVA_DOS_CC} -DKEVA_DOS_CXX=${KEVA_DOS_CXX}
    -DCMAKE_LINKER=${KEVA_DOS_LD} -DKEVA_OBJCOPY=${KEVA_DOS_OBJCOPY} PARENT_SCOPE)
endfunction()
