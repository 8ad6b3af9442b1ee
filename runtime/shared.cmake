# The run-time layer's sources that every platform shares: the top of
# runtime/, listed here and nowhere else. Each platform's build adds its own
# folder to them (runtime/CMakeLists.txt for Linux, runtime/windows/programs/
# and runtime/dos/programs/ for Windows and DOS, and the DOS file layer's
# test, runtime/dos/CMakeLists.txt).
set(RUNTIME_SHARED console.cc errors.cc files.cc halt.cc keyboard.cc shownname.cc text.cc)
list(TRANSFORM RUNTIME_SHARED PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
