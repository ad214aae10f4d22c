# The layering check (ctest -L layers): a source of a library compiled with
# that library's include path finds the headers of the folders below it and
# not those of the folders above it; a tool finds files/ and core/ but not
# shell/. Each probe runs the compiler on tests/layers/probe.cpp alone (a
# failed include ends it at once), so the whole check takes about a second.
set(_layer_probe ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)

# demo_layer_probe(<target> <header> FINDS|MISSES): a source of <target>
# includes <header>.
function(demo_layer_probe target header outcome)
  string(MAKE_C_IDENTIFIER "${target}_${header}" name)
  add_test(NAME layers_${name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
      "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>"
      "-DPROBE_HEADER=\"${header}\"" ${_layer_probe}
    COMMAND_EXPAND_LISTS)
  set_tests_properties(layers_${name} PROPERTIES LABELS layers)
  if(outcome STREQUAL MISSES)
    # Passes only when the compiler says it did not find that very header.
    string(REPLACE "." "\\." pattern "${header}")
    set_tests_properties(layers_${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${pattern}: No such file or directory|'${pattern}' file not found")
  endif()
endfunction()

# Each folder's library: one header of the folder below it that it may include,
# and the headers of the folders above it (or beside it) that it may not.
demo_layer_probe(layer_platform platform/os.h FINDS)
demo_layer_probe(layer_platform core/clock.h MISSES)
demo_layer_probe(layer_core platform/platform.h FINDS)
demo_layer_probe(layer_core display/display.h MISSES)
demo_layer_probe(layer_data core/memory.h MISSES)
demo_layer_probe(layer_files platform/os.h FINDS)
demo_layer_probe(layer_files core/clock.h MISSES)
demo_layer_probe(layer_files shell/shell.h MISSES)
demo_layer_probe(layer_display core/clock.h FINDS)
demo_layer_probe(layer_display music/sound_output.h MISSES)
demo_layer_probe(layer_music data/embedded.h FINDS)
demo_layer_probe(layer_music display/display.h MISSES)
demo_layer_probe(layer_music render3d/mesh.h MISSES)
demo_layer_probe(layer_render3d display/display.h FINDS)
demo_layer_probe(layer_render3d shell/shell.h MISSES)
demo_layer_probe(layer_render3d effects2d/font.h MISSES)
demo_layer_probe(layer_render3d music/player.h MISSES)
demo_layer_probe(layer_effects2d render3d/sprites.h FINDS)
demo_layer_probe(layer_effects2d timeline/scene_director.h MISSES)
demo_layer_probe(layer_effects2d files/file_io.h MISSES)
demo_layer_probe(layer_timeline effects2d/font.h FINDS)
demo_layer_probe(layer_timeline shell/shell.h MISSES)
demo_layer_probe(layer_timeline platform/platform.h MISSES)
demo_layer_probe(layer_shell timeline/scene_director.h FINDS)
demo_layer_probe(layer_shell files/wav_stream.h FINDS)
demo_layer_probe(layer_shell tools/songgen/song_text.h MISSES)
# A tool: the output helper, the WAV writer, the clock and the tool-only units,
# never the shell (unless it is one of the tools that run the show).
demo_layer_probe(fxdump files/wav_stream.h FINDS)
demo_layer_probe(fxdump core/clock.h FINDS)
demo_layer_probe(fxdump music/module_builder.h FINDS)
demo_layer_probe(fxdump shell/shell.h MISSES)
demo_layer_probe(modrender shell/capture.h MISSES)
demo_layer_probe(framehash shell/shell.h FINDS)
# The hosts: the show's header, never the display, the sound output or the
# scenes (the capture's library, the host tool, the program's main()).
demo_layer_probe(show_capture shell/show.h FINDS)
demo_layer_probe(show_capture display/display.h MISSES)
demo_layer_probe(show_capture music/sound_output.h MISSES)
demo_layer_probe(show_capture effects2d/image_store.h MISSES)
demo_layer_probe(flashmeter shell/show.h FINDS)
demo_layer_probe(flashmeter display/display.h MISSES)
demo_layer_probe(flashmeter music/sound_output.h MISSES)
demo_layer_probe(nightglow display/display.h MISSES)
demo_layer_probe(nightglow music/sound_output.h MISSES)

add_test(NAME layers_relative_includes
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/relative_includes.cmake)
set_tests_properties(layers_relative_includes PROPERTIES LABELS layers)

add_test(NAME layers_hosts COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/hosts.cmake)
set_tests_properties(layers_hosts PROPERTIES LABELS layers)
