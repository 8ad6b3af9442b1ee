# The two stored programs (the self-extractor and the converter) are built
# small: no exceptions, no RTTI, no C++ library, unused code dropped, stripped,
# and linked statically against musl where Debian's musl-tools provide it, so
# that they run on any Linux with no run-time dependency. Without musl they
# link against the system's C library instead.
find_file(KEVA_MUSL_SPECS musl-gcc.specs
  PATHS /usr/lib/x86_64-linux-musl /usr/lib/musl/lib /usr/local/musl/lib NO_DEFAULT_PATH)
option(KEVA_USE_MUSL "Link the stored programs statically against musl" ON)
if(KEVA_USE_MUSL AND KEVA_MUSL_SPECS)
  message(STATUS "Stored programs: static, musl (${KEVA_MUSL_SPECS})")
  set(KEVA_SMALL_COMPILE -specs=${KEVA_MUSL_SPECS} -nostdinc++)
  set(KEVA_SMALL_LINK -specs=${KEVA_MUSL_SPECS} -static)
else()
  message(STATUS "Stored programs: system C library (musl-tools not found)")
  set(KEVA_SMALL_COMPILE)
  set(KEVA_SMALL_LINK)
endif()

# keva_small_code(TARGET): compile TARGET's sources for a stored program.
function(keva_small_code target)
  target_compile_options(${target} PRIVATE ${KEVA_SMALL_COMPILE}
    -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    -fno-unwind-tables -ffunction-sections -fdata-sections -fno-stack-protector -g0)
endfunction()

# keva_small_program(TARGET): TARGET is a stored program; it links with the C
# compiler driver, so no C++ library comes in.
function(keva_small_program target)
  keva_small_code(${target})
  target_link_libraries(${target} PRIVATE runtime_small)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE ${KEVA_SMALL_LINK}
    -s -Wl,--gc-sections -Wl,-z,noseparate-code -Wl,--build-id=none -Wl,-z,norelro)
endfunction()
