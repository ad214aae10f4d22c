# One static library per subsystem folder, layer_<folder>, for the native build
# (CMakeLists.txt) and the browser build (web/CMakeLists.txt). Each library sees
# the headers of its own folder and of the folders it links, and no others, so
# that an include of a higher folder's header fails to compile: every folder has
# an include root of its own (build/include/<folder>/) that holds only a link to
# the folder, and `#include "core/clock.h"` finds core/ only through the root of
# core/, which a library gets by linking layer_core.
# A library links the folders below it that it may include (docs/architecture.md,
# "Layers"), PRIVATE, and PUBLIC where its own headers include that folder's
# headers, so that whoever includes them can.
# Needs DEMO_SOURCE_DIR, EMBED_SOURCES (cmake/embed_data.cmake) and the lists of
# cmake/sources.cmake; the native build sets DEMO_PLATFORM_LIBRARIES and
# DEMO_FILES_LIBRARIES to the outside libraries those two folders call.

# Adds the include root of `folder` to a target's include path: PUBLIC for the
# folder's own library, INTERFACE for a folder of headers only.
function(demo_include_root target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${DEMO_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# demo_layer(folder [PUBLIC folder...] [PRIVATE folder...] [SOURCES file...])
function(demo_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE;SOURCES")
  add_library(layer_${folder} STATIC ${DEMO_SOURCES_${folder}} ${arg_SOURCES})
  demo_include_root(layer_${folder} PUBLIC ${folder})
  list(TRANSFORM arg_PUBLIC PREPEND layer_)
  list(TRANSFORM arg_PRIVATE PREPEND layer_)
  target_link_libraries(layer_${folder} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

demo_layer(platform)
demo_layer(core PRIVATE platform)
demo_layer(data SOURCES ${EMBED_SOURCES})
demo_layer(files PRIVATE platform)
demo_layer(display PRIVATE core platform)
# music/sound_output.h: the heard lag is the clock's (core/clock.h).
demo_layer(music PUBLIC core PRIVATE data platform)
demo_layer(render3d PRIVATE core data display)
demo_layer(effects2d PRIVATE core data display render3d)
# timeline.h: the named times read the clock's (core/) and the beat (render3d/).
demo_layer(timeline PUBLIC core render3d PRIVATE data display effects2d)
# shell.h gives its users the clock and the memory routines (core/), options.h
# the platform's options (platform.h), capture.h the director's times.
demo_layer(shell PUBLIC core platform timeline PRIVATE data files display music render3d effects2d)
target_link_libraries(layer_platform PRIVATE ${DEMO_PLATFORM_LIBRARIES})
target_link_libraries(layer_files PRIVATE ${DEMO_FILES_LIBRARIES})
