# cmake -DCXX=... -DLD=... -DSCRIPT=dos.ld -DDIR=... -P segment_fit.cmake
#
# Links small programs with the DOS linker script, each with some bytes of
# code and a BSS of some size, and sees whether each links or fails with
# the script's assertion: in the tiny model code, BSS and stack share one
# segment; with DataApart the data has one of its own behind the code.
function(link_with code bss apart expect_ok)
  set(name fit_${code}_${bss}_${apart})
  set(source ${DIR}/${name}.cc)
  file(WRITE ${source}
    "extern \"C\" void _start() {}\nchar Big[${bss}];\nextern \"C\" char* Keep() { return Big; }\n"
    "asm(\".section .text.code, \\\"ax\\\"\\n.space ${code}\\n.text\");\n")
  execute_process(COMMAND ${CXX} -m16 -march=i386 -ffreestanding -fno-pic -fno-pie -malign-data=abi -c ${source}
      -o ${source}.o RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compiling ${source}: ${errors}")
  endif()
  set(options "")
  if(apart)
    set(options --defsym=DataApart=1 --no-check-sections)
  endif()
  execute_process(COMMAND ${LD} -m elf_i386 ${options} -T ${SCRIPT} ${source}.o -o ${source}.elf
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  set(what "${code} bytes of code and a BSS of ${bss} bytes (data apart: ${apart})")
  if(expect_ok AND NOT status EQUAL 0)
    message(FATAL_ERROR "${what} should fit: ${errors}")
  endif()
  if(NOT expect_ok AND NOT errors MATCHES "do not fit in one 64 KB segment")
    message(FATAL_ERROR "${what} should not fit: status ${status}, ${errors}")
  endif()
endfunction()

# The tiny model: the image is the code from 0x100, the BSS behind it, then
# at least 2048 bytes of stack below 0xFFFC.
link_with(16 60000 FALSE TRUE)
math(EXPR too_much "0xFFFC - 2048 - 0x100 + 70")
link_with(16 ${too_much} FALSE FALSE)
link_with(12000 52000 FALSE FALSE)
# Data apart: the same code and BSS fit, as long as the data segment keeps
# its first paragraph free and the stack its 2048 bytes.
link_with(12000 52000 TRUE TRUE)
math(EXPR most "0xFFFC - 2048 - 0x10")
link_with(12000 ${most} TRUE TRUE)
math(EXPR too_much "${most} + 4")
link_with(12000 ${too_much} TRUE FALSE)
