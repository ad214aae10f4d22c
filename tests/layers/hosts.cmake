# The hosts run the show through shell/show.h alone: none of them includes the
# shell's inside (shell/shell.h) or names what lies behind the show (the sound
# output, the quit flag, the staging picture, the Canvas and its palette, the
# module image, the player). The build keeps the display's and the sound's
# headers out of their reach (tests/layers/layers.cmake); this check covers the
# shell's own folder, which a host inside it sees whole.
#   cmake -DROOT=<repository> -P hosts.cmake
set(hosts
  shell/main.cpp shell/capture.cpp shell/sound_track.cpp web/web_main.cpp
  tools/flashmeter/main.cpp tools/framehash/framehash.cpp tests/unseen_frames_test.cpp)
set(inside "#[ \t]*include[ \t]*\"shell/shell\\.h\"|Output->|(^|[^A-Za-z_])(QuitFlag|StagingBuffer|StagingPointer|Canvas|ScreenPalette|ModuleImage|PlayerRender|MixThreadPass)([^A-Za-z_]|$)")
set(found "")
foreach(host IN LISTS hosts)
  file(STRINGS ${ROOT}/${host} lines REGEX "${inside}")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${host}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "hosts reaching behind shell/show.h:${found}")
endif()
