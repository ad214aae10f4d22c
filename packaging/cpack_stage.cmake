# Run by cpack on the staged files (CPACK_PRE_BUILD_SCRIPTS), before it packs
# them: what makes one commit give one .deb, byte for byte, wherever and
# whenever it is built.
#
# CPack's DEB generator already writes root:root owners, the files in sorted
# order and each file's mode as installed; with SOURCE_DATE_EPOCH in its
# environment it also gives every member that time and leaves the time stamp
# out of the gzip headers. Two things are left to do here:
#
# - SOURCE_DATE_EPOCH: as the caller set it (scripts/release.sh sets the time of
#   the last commit); else the time of the last commit of the source tree; else,
#   outside a git checkout, the day of the newest packaging/changelog entry.
# - Folders: created under the builder's umask (mkdir masks the default folder
#   permissions), so a umask of 077 would make them 700; set to 755 here.
#
# The umask also reaches the modes cpack gives the three members of the .deb
# itself (ar headers, which dpkg does not use): the release scripts build
# under umask 022.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_NIGHTGLOW_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch ${CPACK_NIGHTGLOW_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
message(STATUS "nightglow: packing with SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")

file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(folder IN ITEMS "${CPACK_TEMPORARY_DIRECTORY}" ${folders})
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
