# The DOS programs' tool chain: the host's GCC with -m16, which compiles for
# a 386 in real mode (32-bit instructions behind operand- and address-size
# prefixes, every address an offset below 64 KB), and GNU ld for elf_i386
# with the tiny-model linker script; objcopy then makes the flat MZ file.
# KEVA_DOS_CC and KEVA_DOS_CXX name the compilers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER ${KEVA_DOS_CC})
set(CMAKE_CXX_COMPILER ${KEVA_DOS_CXX})
set(CMAKE_ASM_COMPILER ${KEVA_DOS_CC})
# Nothing links without the linker script, so the compiler checks stop at objects.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No C library, no exceptions, no unwinding tables, no guards of static
# locals, no floating point (a 386 may have no 387): a float is a compile
# error. A 64-bit division comes from runtime/dos/divide.cc, any other
# routine of the compiler's library is an undefined symbol at the link.
# -mregparm=3 passes three arguments in registers: smaller calls.
# Link-time optimisation is no flag of the tool chain: CMake identifies the
# compilers by reading strings out of an object it compiles with these flags,
# and a slim LTO object keeps them compressed, so that which of them can be
# read depends on the bytes around them, the build folder's path among them.
# CMakeLists.txt gives -flto to the programs instead.
set(KEVA_DOS_FLAGS
  "-m16 -march=i386 -Os -ffreestanding -fno-pic -fno-pie -mregparm=3 -mpreferred-stack-boundary=2 \
-mgeneral-regs-only -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables \
-ffunction-sections -fdata-sections -fno-common -malign-data=abi -g0 --param=min-pagesize=0 -Wall -Wextra")
set(CMAKE_C_FLAGS_INIT "${KEVA_DOS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT
  "${KEVA_DOS_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "-m16")
