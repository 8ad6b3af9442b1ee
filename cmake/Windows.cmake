# The Windows programs: built by the mingw-w64 cross compiler in a build of
# their own (runtime/windows/programs/, in out/windows-build/), which leaves the
# finished programs in out/windows/: kevasfx.exe and kevaexe.exe. Then
# out/kevaexe-windows, the Linux converter with the Windows self-extractor
# behind it, which makes Windows self-extracting files on Linux. Without the
# cross compiler they are skipped and nothing else changes. Sets
# KEVA_WINDOWS_BUILD (the sub-build's folder) and KEVA_WINDOWS_OUT for the
# tests, or leaves them empty.
option(KEVA_WINDOWS "Build the Windows programs where mingw-w64 is installed" ON)
set(KEVA_WINDOWS_BUILD "")
set(KEVA_WINDOWS_OUT "")
if(NOT KEVA_WINDOWS)
  return()
endif()
find_program(KEVA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(KEVA_MINGW_CC x86_64-w64-mingw32-gcc-posix)
if(NOT KEVA_MINGW_CXX OR NOT KEVA_MINGW_CC)
  message(STATUS "Windows programs: skipped, no mingw-w64 cross compiler "
                 "(Debian: gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix)")
  return()
endif()
message(STATUS "Windows programs: ${KEVA_MINGW_CXX}")

include(ExternalProject)
# The Windows self-extractor is stored packed as the Linux one is, by the
# same host tool, unless KEVA_PACK is off.
set(KEVA_WINDOWS_PACK_TOOL "")
if(KEVA_PACK)
  set(KEVA_WINDOWS_PACK_TOOL $<TARGET_FILE:pack>)
endif()
set(KEVA_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows-build)
set(KEVA_WINDOWS_OUT ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows_programs
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/runtime/windows/programs
  BINARY_DIR ${KEVA_WINDOWS_BUILD}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/runtime/windows/toolchain.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DKEVA_WINDOWS_OUT=${KEVA_WINDOWS_OUT}
    -DKEVA_STAMP_TOOL=$<TARGET_FILE:stamp>
    -DKEVA_PACK_TOOL=${KEVA_WINDOWS_PACK_TOOL}
  INSTALL_COMMAND ""
  # The sub-build knows its own sources: always ask it, it does only what changed.
  BUILD_ALWAYS ON
  DEPENDS stamp pack
  BUILD_BYPRODUCTS ${KEVA_WINDOWS_OUT}/kevasfx.exe ${KEVA_WINDOWS_OUT}/kevaexe.exe
    ${KEVA_WINDOWS_BUILD}/tests/windows_runtime_test.exe)

# The Linux converter's program, stamped with its own length (StubOffset) as
# in out/kevaexe (build/CMakeLists.txt), followed by kevasfx.exe.
set(KEVAEXE_WINDOWS ${CMAKE_BINARY_DIR}/kevaexe-windows)
add_custom_command(OUTPUT ${KEVAEXE_WINDOWS}
  COMMAND stamp ${KEVAEXE_WINDOWS} StubOffset ${KEVA_STAGE_DIR}/kevaexe.trimmed
          ${KEVA_WINDOWS_OUT}/kevasfx.exe
  DEPENDS stamp ${KEVA_STAGE_DIR}/kevaexe.trimmed ${KEVA_WINDOWS_OUT}/kevasfx.exe
  COMMENT "Joining the Linux converter and the Windows self-extractor")
add_custom_target(kevaexe_windows ALL DEPENDS ${KEVAEXE_WINDOWS})
add_dependencies(kevaexe_windows programs windows_programs)
