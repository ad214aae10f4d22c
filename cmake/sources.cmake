# The sources of the subsystem libraries, one list for the native build
# (CMakeLists.txt) and the browser build (web/CMakeLists.txt); cmake/layers.cmake
# makes a library of each folder from them. Set DEMO_SOURCE_DIR to the repository
# root before including. Sets:
#   DEMO_FOLDERS         the subsystem folders, each one's library built from
#   DEMO_SOURCES_<folder> what this build compiles of it: every .cpp of the folder,
#                        less the files named below that this build does not take
#   DEMO_NATIVE_SOURCES  only the native build: the SDL2 driver with its choice,
#                        the command line, and the offline capture's pieces and
#                        its output files (ffmpeg, the output helper, the WAV
#                        writer)
#   DEMO_CAPTURE_SOURCES only the native build, in a library of their own
#                        (show_capture): the offline capture and its sound track,
#                        which run the show as a host does, through shell/show.h
#   DEMO_WEB_SOURCES     only the browser build: the browser driver and its choice
#   DEMO_POSIX_SOURCES   the system's own half of the platform, the output helper
#   DEMO_WINDOWS_SOURCES and the shell on POSIX systems (the native Linux build;
#                        the browser takes only the platform's os part) or on
#                        Windows: DEMO_SYSTEM_SOURCES is the one this build takes
#                        (set WIN32 for Windows)
#   DEMO_CPU_SOURCES     the mixer's AVX2 loops on x86-64, elsewhere (and with
#                        NIGHTGLOW_PORTABLE_SIMD) the file that says there are
#                        none; DEMO_SOURCES_music holds the one this build takes
#   DEMO_TOOL_SOURCES    what only the tools, the tests and the benchmarks use
#                        (the module builder, the sample stream's encoder, the
#                        mesh measurements): the tool_support library, never the
#                        program
#   DEMO_MAIN_SOURCES    the native program's main() (shell/main.cpp)
# A new file that one build must not compile is named in its list here.
set(DEMO_FOLDERS platform core data files display music render3d effects2d timeline shell)
set(DEMO_NATIVE_SOURCES
  ${DEMO_SOURCE_DIR}/platform/sdl_driver.cpp
  ${DEMO_SOURCE_DIR}/platform/driver_choice.cpp
  ${DEMO_SOURCE_DIR}/shell/capture_picture.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder.cpp
  ${DEMO_SOURCE_DIR}/files/file_io.cpp
  ${DEMO_SOURCE_DIR}/files/wav_stream.cpp
  ${DEMO_SOURCE_DIR}/shell/options.cpp)
set(DEMO_CAPTURE_SOURCES
  ${DEMO_SOURCE_DIR}/shell/capture.cpp
  ${DEMO_SOURCE_DIR}/shell/sound_track.cpp)
set(DEMO_POSIX_SOURCES
  ${DEMO_SOURCE_DIR}/platform/os_posix.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder_posix.cpp
  ${DEMO_SOURCE_DIR}/files/stop_signals_posix.cpp
  ${DEMO_SOURCE_DIR}/files/file_io_posix.cpp)
set(DEMO_WINDOWS_SOURCES
  ${DEMO_SOURCE_DIR}/platform/os_windows.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder_windows.cpp
  ${DEMO_SOURCE_DIR}/files/stop_signals_windows.cpp
  ${DEMO_SOURCE_DIR}/files/file_io_windows.cpp)
if(WIN32)
  set(DEMO_SYSTEM_SOURCES ${DEMO_WINDOWS_SOURCES})
else()
  set(DEMO_SYSTEM_SOURCES ${DEMO_POSIX_SOURCES})
endif()
set(DEMO_WEB_SOURCES
  ${DEMO_SOURCE_DIR}/platform/web_driver.cpp
  ${DEMO_SOURCE_DIR}/platform/web_driver_choice.cpp)
set(DEMO_TOOL_SOURCES
  ${DEMO_SOURCE_DIR}/music/module_builder.cpp
  ${DEMO_SOURCE_DIR}/music/subband_encoder.cpp
  ${DEMO_SOURCE_DIR}/render3d/mesh_stats.cpp)
set(DEMO_MAIN_SOURCES ${DEMO_SOURCE_DIR}/shell/main.cpp)

# The vector loops use SSE2 on x86-64 (core/simd.h) and plain C++ elsewhere;
# NIGHTGLOW_PORTABLE_SIMD builds the plain path on x86-64 too, to compare its
# pictures and sound with those of the SSE2 and AVX2 loops.
option(NIGHTGLOW_PORTABLE_SIMD "Plain C++ in place of the SSE2 and AVX2 loops, as on other processors" OFF)
if(NIGHTGLOW_PORTABLE_SIMD)
  add_compile_definitions(NIGHTGLOW_PORTABLE_SIMD)
endif()
set(DEMO_CPU_SOURCES
  ${DEMO_SOURCE_DIR}/music/mix_kernels_avx2.cpp
  ${DEMO_SOURCE_DIR}/music/mix_kernels_no_avx2.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT EMSCRIPTEN AND NOT NIGHTGLOW_PORTABLE_SIMD)
  set(_demo_cpu_source ${DEMO_SOURCE_DIR}/music/mix_kernels_avx2.cpp)
else()
  set(_demo_cpu_source ${DEMO_SOURCE_DIR}/music/mix_kernels_no_avx2.cpp)
endif()

# What this build takes beyond the files every build compiles.
if(EMSCRIPTEN)
  set(_demo_build_sources ${DEMO_WEB_SOURCES} ${DEMO_SOURCE_DIR}/platform/os_posix.cpp ${_demo_cpu_source})
else()
  set(_demo_build_sources ${DEMO_NATIVE_SOURCES} ${DEMO_SYSTEM_SOURCES} ${_demo_cpu_source})
endif()
foreach(folder IN LISTS DEMO_FOLDERS)
  file(GLOB DEMO_SOURCES_${folder} CONFIGURE_DEPENDS ${DEMO_SOURCE_DIR}/${folder}/*.cpp)
  list(REMOVE_ITEM DEMO_SOURCES_${folder} ${DEMO_MAIN_SOURCES} ${DEMO_NATIVE_SOURCES} ${DEMO_CAPTURE_SOURCES} ${DEMO_WEB_SOURCES}
    ${DEMO_POSIX_SOURCES} ${DEMO_WINDOWS_SOURCES} ${DEMO_CPU_SOURCES} ${DEMO_TOOL_SOURCES})
  foreach(source IN LISTS _demo_build_sources)
    string(FIND "${source}" "${DEMO_SOURCE_DIR}/${folder}/" at)
    if(at EQUAL 0)
      list(APPEND DEMO_SOURCES_${folder} ${source})
    endif()
  endforeach()
endforeach()
