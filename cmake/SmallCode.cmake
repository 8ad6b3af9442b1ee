# How the stored programs' code is made small, on every platform that
# builds them with GCC and link-time optimisation (Linux on each processor,
# Windows; the DOS tool chain has its own, runtime/dos/toolchain.cmake).
# At compile time and again at the link, which generates the code across
# files: -Oz; a routine called from one place stays a routine of its own;
# calls stay calls rather than jumps; registers live across a call are kept
# in ones the callee saves; a routine saves its registers at its start rather
# than on each path. With the last four the Linux self-extractor packs some
# 200 bytes smaller, the Windows one some 110, and the decoder's loops, each
# a routine called once, run the same. The platform's declaration adds its
# own (KEVA_PLATFORM_CODEGEN); KEVA_SMALL_EXTRA is for trying more.
option(KEVA_LTO "Build the stored programs with link-time optimisation" ON)
set(KEVA_SMALL_LTO)
if(KEVA_LTO)
  set(KEVA_SMALL_LTO -flto)
endif()
set(KEVA_SMALL_EXTRA "" CACHE STRING "More compiler flags for the stored programs (for trying)")
set(KEVA_SMALL_CODEGEN -Oz ${KEVA_SMALL_LTO} -fno-inline-functions-called-once
  -fno-optimize-sibling-calls -fno-caller-saves -fno-shrink-wrap ${KEVA_PLATFORM_CODEGEN}
  ${KEVA_SMALL_EXTRA})
# No exceptions, no run-time type information, no guards of static locals,
# no unwinding tables, no stack protector, no debugging information.
set(KEVA_SMALL_LANGUAGE -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -g0)
