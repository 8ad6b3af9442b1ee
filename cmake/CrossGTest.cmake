# GoogleTest for a build cross compiled for another platform (Linux on
# another processor, Windows): built from Debian's sources (libgtest-dev)
# with the cross compiler, and linked statically, so that qemu-user or Wine
# runs the tests with no library of the target beside them. Sets
# GTest_FOUND; GoogleTest's own build defines GTest::gtest_main.
set(KEVA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: libgtest-dev)")
set(GTest_FOUND FALSE)
if(EXISTS ${KEVA_GTEST_SOURCE}/googletest/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KEVA_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(GTest_FOUND TRUE)
  # Not our code: its warnings stay warnings.
  target_compile_options(gtest PRIVATE -Wno-error)
  target_compile_options(gtest_main PRIVATE -Wno-error)
  add_link_options(-static)
endif()
