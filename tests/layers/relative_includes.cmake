# The layering check's other half: an include that climbs out of its folder
# ("../shell/shell.h") would find any header whatever the include path, so none
# may be written. cmake -DROOT=<repository> -P relative_includes.cmake
set(found "")
foreach(folder platform core data files display music render3d effects2d timeline shell tools tests bench web)
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name ${ROOT} ${source})
      string(APPEND found "\n  ${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that climb out of their folder:${found}")
endif()
