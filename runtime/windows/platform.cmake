# Windows on x86-64: the platform's declaration (its keys: cmake/Platforms.cmake).
# Built by the mingw-w64 cross compiler (toolchain.cmake) in the build of
# programs/, laid out by program.ld, packed by the host's pack tool with its
# own PE unpacker (packer/stub_pe.S), tested under Wine (tests/windows/).
set(KEVA_PLATFORM_TARGET windows)
set(KEVA_PLATFORM_PROGRAMS kevasfx.exe kevaexe.exe)
set(KEVA_PLATFORM_BUILD ${CMAKE_CURRENT_LIST_DIR}/programs)
set(KEVA_PLATFORM_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE})
set(KEVA_PLATFORM_BYPRODUCTS tests/windows_runtime_test.exe)
set(KEVA_PLATFORM_OPTION KEVA_WINDOWS)
set(KEVA_PLATFORM_COMPILER x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix)
set(KEVA_PLATFORM_PACKAGES gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix)
set(KEVA_PLATFORM_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/program.ld)
# -mcmodel=small: external data is reached directly, not through a table of
# 64-bit addresses (.refptr) that needs base relocations.
set(KEVA_PLATFORM_CODEGEN -mcmodel=small)
set(KEVA_PLATFORM_PACKER pack)
set(KEVA_PLATFORM_UNPACKER)
set(KEVA_PLATFORM_RUNNER wine64)
set(KEVA_PLATFORM_RUNNER_PACKAGES wine64)
set(KEVA_PLATFORM_TESTS ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows)
