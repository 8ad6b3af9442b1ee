# The format's freestanding code, for every platform's build (format/CMakeLists.txt,
# runtime/windows/programs/, runtime/dos/programs/): the recorded-name rule,
# the data check (CRC-32C) and the integrity record. Its constants are headers
# alone (format/header.h, format/stream.h).
set(FORMAT_NAME_SOURCE ${CMAKE_CURRENT_LIST_DIR}/recordedname.cc)
set(FORMAT_CHECK_SOURCES check.cc integrity.cc)
list(TRANSFORM FORMAT_CHECK_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(FORMAT_SOURCES ${FORMAT_CHECK_SOURCES} ${FORMAT_NAME_SOURCE})
# The shared tests of the format, which need no operating system.
set(FORMAT_TESTS check_test.cc integrity_test.cc recordedname_test.cc)
list(TRANSFORM FORMAT_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
