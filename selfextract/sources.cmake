# The self-extractor's sources, for every platform's build
# (selfextract/CMakeLists.txt, runtime/windows/programs/): its program flow and decoder,
# and the integrity check and record, which keva links too.
set(SELFEXTRACT_SOURCES
  buffers.cc bufferfiles.cc counters.cc decoder.cc extract.cc fastgroups.cc header.cc
  integerpercent.cc nofolders.cc options.cc progress.cc recordedname.cc verify.cc window.cc)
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
set(INTEGRITY_SOURCES check.cc integrity.cc)
list(TRANSFORM INTEGRITY_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
