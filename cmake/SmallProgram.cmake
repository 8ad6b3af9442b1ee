# The two stored programs (the self-extractor and the converter) are built
# small and with no C library at all: the run-time layer brings its own
# start-up, system calls and memory routines (runtime/linux/), so they run
# on any Linux with nothing but the kernel. No exceptions, no RTTI, no C++
# library, unused code dropped, stripped. With KEVA_FREESTANDING off (the
# sanitizer build) they link against the system's C library instead, which
# the sanitizers' run-times need.
option(KEVA_FREESTANDING "Build the stored programs with no C library" ON)
if(KEVA_FREESTANDING)
  message(STATUS "Stored programs: freestanding, no C library")
  set(KEVA_SMALL_COMPILE -ffreestanding -fno-pic -fno-pie)
  set(KEVA_SMALL_LINK -nostdlib -static -no-pie
    -Wl,-T,${KEVA_PLATFORM_LINKER_SCRIPT})
  # The compiler's own routines (riscv64's byte swap, for one), behind the
  # objects that call them.
  set(KEVA_SMALL_LIBS gcc)
else()
  message(STATUS "Stored programs: on the system's C library")
  set(KEVA_SMALL_COMPILE)
  set(KEVA_SMALL_LINK)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/SmallCode.cmake)

# keva_small_code(TARGET): compile TARGET's sources for a stored program.
function(keva_small_code target)
  target_compile_options(${target} PRIVATE ${KEVA_SMALL_COMPILE} ${KEVA_SMALL_CODEGEN}
    ${KEVA_SMALL_LANGUAGE} -ffunction-sections -fdata-sections)
endfunction()

# keva_small_program(TARGET): TARGET is a stored program; it links with the C
# compiler driver, so no C++ library comes in.
function(keva_small_program target)
  keva_small_code(${target})
  target_link_libraries(${target} PRIVATE runtime_small ${KEVA_SMALL_LIBS})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  if(KEVA_FREESTANDING)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${KEVA_PLATFORM_LINKER_SCRIPT})
  endif()
  target_link_options(${target} PRIVATE ${KEVA_SMALL_LINK} ${KEVA_SMALL_CODEGEN}
    -s -Wl,--gc-sections -Wl,-z,noseparate-code -Wl,--build-id=none -Wl,-z,norelro)
endfunction()
