# The self-extractor's sources, for every platform's build
# (selfextract/CMakeLists.txt, runtime/windows/programs/, runtime/dos/programs/):
# its program flow and decoder, with the format's own code (format/sources.cmake).
set(SELFEXTRACT_SOURCES
  buffers.cc bufferfiles.cc counters.cc decoder.cc extract.cc fastgroups.cc header.cc
  integerpercent.cc nofolders.cc options.cc progress.cc verify.cc window.cc)
list(TRANSFORM SELFEXTRACT_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
# Where folders are built (Linux: selfextract/CMakeLists.txt), these take
# the place of nofolders.cc, which refuses a folder's KEVA file.
set(FOLDER_SOURCES folder.cc membername.cc tarreader.cc)
list(TRANSFORM FOLDER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(NO_FOLDER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/nofolders.cc)
# Of these, the decoder and its buffers without the files they read and
# write (bufferfiles.cc): keva's -d and -t run them with files of their own.
set(DECODER_SOURCES
  buffers.cc counters.cc decoder.cc fastgroups.cc integerpercent.cc options.cc progress.cc window.cc)
list(TRANSFORM DECODER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
include(${CMAKE_CURRENT_LIST_DIR}/../format/sources.cmake)

# A stored self-extractor's sources, Sources (SELFEXTRACT_SOURCES and what a
# platform puts in place of nofolders.cc) with the format's, in the order of
# its link: the name rule before verify.cc, the check and the record last.
# The program's layout, and so its stored bytes, follow the order of the
# objects; this one is the order they have always been linked in.
function(keva_sfx_sources out)
  set(Sources ${ARGN})
  list(FIND Sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/verify.cc At)
  list(INSERT Sources ${At} ${FORMAT_NAME_SOURCE})
  set(${out} ${Sources} ${FORMAT_CHECK_SOURCES} PARENT_SCOPE)
endfunction()
