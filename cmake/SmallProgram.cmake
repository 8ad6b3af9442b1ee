# The two stored programs (the self-extractor and the converter) are built
# small and with no C library at all: the run-time layer brings its own
# start-up, system calls and memory routines (runtime/linux/), so they run
# on any Linux with nothing but the kernel. No exceptions, no RTTI, no C++
# library, unused code dropped, stripped. With KEVA_FREESTANDING off (the
# sanitizer build) they link against the system's C library instead, which
# the sanitizers' run-times need.
option(KEVA_FREESTANDING "Build the stored programs with no C library" ON)
option(KEVA_LTO "Build the stored programs with link-time optimisation" ON)
set(KEVA_SMALL_LTO)
if(KEVA_LTO)
  set(KEVA_SMALL_LTO -flto)
endif()
if(KEVA_FREESTANDING)
  message(STATUS "Stored programs: freestanding, no C library")
  set(KEVA_SMALL_COMPILE -ffreestanding -fno-pic -fno-pie)
  set(KEVA_SMALL_LINK -nostdlib -static -no-pie
    -Wl,-T,${CMAKE_SOURCE_DIR}/runtime/linux/program.ld)
  # The compiler's own routines (riscv64's byte swap, for one), behind the
  # objects that call them.
  set(KEVA_SMALL_LIBS gcc)
else()
  message(STATUS "Stored programs: on the system's C library")
  set(KEVA_SMALL_COMPILE)
  set(KEVA_SMALL_LINK)
endif()

set(KEVA_SMALL_EXTRA "" CACHE STRING "More compiler flags for the stored programs (for trying)")

# How the code is made small (at compile time and again at the link, which
# generates the code across files): -Oz; a routine called from one place
# stays a routine of its own; calls stay calls rather than jumps; registers
# live across a call are kept in ones the callee saves; a routine saves its
# registers at its start rather than on each path. With the last four the
# self-extractor packs some 200 bytes smaller, and the decoder's loops, each
# a routine called once, run the same.
set(KEVA_SMALL_CODEGEN -Oz ${KEVA_SMALL_LTO} -fno-inline-functions-called-once
  -fno-optimize-sibling-calls -fno-caller-saves -fno-shrink-wrap ${KEVA_PROCESSOR_CODEGEN}
  ${KEVA_SMALL_EXTRA})

# keva_small_code(TARGET): compile TARGET's sources for a stored program.
function(keva_small_code target)
  target_compile_options(${target} PRIVATE ${KEVA_SMALL_COMPILE} ${KEVA_SMALL_CODEGEN}
    -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    -fno-unwind-tables -ffunction-sections -fdata-sections -fno-stack-protector -g0)
endfunction()

# keva_small_program(TARGET): TARGET is a stored program; it links with the C
# compiler driver, so no C++ library comes in.
function(keva_small_program target)
  keva_small_code(${target})
  target_link_libraries(${target} PRIVATE runtime_small ${KEVA_SMALL_LIBS})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  if(KEVA_FREESTANDING)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/runtime/linux/program.ld)
  endif()
  target_link_options(${target} PRIVATE ${KEVA_SMALL_LINK} ${KEVA_SMALL_CODEGEN}
    -s -Wl,--gc-sections -Wl,-z,noseparate-code -Wl,--build-id=none -Wl,-z,norelro)
endfunction()
