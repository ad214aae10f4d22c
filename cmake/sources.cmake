# The sources of the demo_core library, one list for the native build
# (CMakeLists.txt) and the browser build (web/CMakeLists.txt). Set
# DEMO_SOURCE_DIR to the repository root before including. Sets:
#   DEMO_CORE_SOURCES    what both builds compile: every .cpp of the subsystem
#                        folders, less the files below and the native program's
#                        main() (shell/main.cpp)
#   DEMO_NATIVE_SOURCES  only the native library: the SDL2 driver with its choice,
#                        the command line, and the offline capture with its pieces
#                        and its output files (ffmpeg, signals, libpng)
#   DEMO_WEB_SOURCES     only the browser's library: the browser driver and its choice
# A new file that one build must not compile is named in its list here.
set(DEMO_NATIVE_SOURCES
  ${DEMO_SOURCE_DIR}/platform/sdl_driver.cpp
  ${DEMO_SOURCE_DIR}/platform/driver_choice.cpp
  ${DEMO_SOURCE_DIR}/shell/capture.cpp
  ${DEMO_SOURCE_DIR}/shell/capture_picture.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder.cpp
  ${DEMO_SOURCE_DIR}/shell/sound_track.cpp
  ${DEMO_SOURCE_DIR}/shell/stop_signals.cpp
  ${DEMO_SOURCE_DIR}/shell/file_io.cpp
  ${DEMO_SOURCE_DIR}/shell/wav_stream.cpp
  ${DEMO_SOURCE_DIR}/shell/options.cpp)
set(DEMO_WEB_SOURCES
  ${DEMO_SOURCE_DIR}/platform/web_driver.cpp
  ${DEMO_SOURCE_DIR}/platform/web_driver_choice.cpp)

set(_demo_folders core platform shell display music timeline render3d effects2d data)
list(TRANSFORM _demo_folders APPEND "/*.cpp" OUTPUT_VARIABLE _demo_globs)
list(TRANSFORM _demo_globs PREPEND "${DEMO_SOURCE_DIR}/")
file(GLOB DEMO_CORE_SOURCES CONFIGURE_DEPENDS ${_demo_globs})
list(REMOVE_ITEM DEMO_CORE_SOURCES ${DEMO_SOURCE_DIR}/shell/main.cpp ${DEMO_NATIVE_SOURCES} ${DEMO_WEB_SOURCES})
