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
#   DEMO_POSIX_SOURCES   the system's own half of the platform and the shell on
#   DEMO_WINDOWS_SOURCES POSIX systems (the native Linux build, the browser's
#                        os part) or on Windows: DEMO_SYSTEM_SOURCES is the one
#                        this build takes (set WIN32 for Windows)
#   DEMO_CPU_SOURCES     the mixer's AVX2 loops on x86-64, elsewhere (and with
#                        NIGHTGLOW_PORTABLE_SIMD) the file that says there are
#                        none; DEMO_CORE_SOURCES holds the one this build takes
# A new file that one build must not compile is named in its list here.
set(DEMO_NATIVE_SOURCES
  ${DEMO_SOURCE_DIR}/platform/sdl_driver.cpp
  ${DEMO_SOURCE_DIR}/platform/driver_choice.cpp
  ${DEMO_SOURCE_DIR}/shell/capture.cpp
  ${DEMO_SOURCE_DIR}/shell/capture_picture.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder.cpp
  ${DEMO_SOURCE_DIR}/shell/sound_track.cpp
  ${DEMO_SOURCE_DIR}/shell/file_io.cpp
  ${DEMO_SOURCE_DIR}/shell/wav_stream.cpp
  ${DEMO_SOURCE_DIR}/shell/options.cpp)
set(DEMO_POSIX_SOURCES
  ${DEMO_SOURCE_DIR}/platform/os_posix.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder_posix.cpp
  ${DEMO_SOURCE_DIR}/shell/stop_signals_posix.cpp
  ${DEMO_SOURCE_DIR}/shell/file_io_posix.cpp)
set(DEMO_WINDOWS_SOURCES
  ${DEMO_SOURCE_DIR}/platform/os_windows.cpp
  ${DEMO_SOURCE_DIR}/shell/encoder_windows.cpp
  ${DEMO_SOURCE_DIR}/shell/stop_signals_windows.cpp
  ${DEMO_SOURCE_DIR}/shell/file_io_windows.cpp)
if(WIN32)
  set(DEMO_SYSTEM_SOURCES ${DEMO_WINDOWS_SOURCES})
else()
  set(DEMO_SYSTEM_SOURCES ${DEMO_POSIX_SOURCES})
endif()
set(DEMO_WEB_SOURCES
  ${DEMO_SOURCE_DIR}/platform/web_driver.cpp
  ${DEMO_SOURCE_DIR}/platform/web_driver_choice.cpp)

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

set(_demo_folders core platform shell display music timeline render3d effects2d data)
list(TRANSFORM _demo_folders APPEND "/*.cpp" OUTPUT_VARIABLE _demo_globs)
list(TRANSFORM _demo_globs PREPEND "${DEMO_SOURCE_DIR}/")
file(GLOB DEMO_CORE_SOURCES CONFIGURE_DEPENDS ${_demo_globs})
list(REMOVE_ITEM DEMO_CORE_SOURCES ${DEMO_SOURCE_DIR}/shell/main.cpp ${DEMO_NATIVE_SOURCES} ${DEMO_WEB_SOURCES}
  ${DEMO_POSIX_SOURCES} ${DEMO_WINDOWS_SOURCES} ${DEMO_CPU_SOURCES})
list(APPEND DEMO_CORE_SOURCES ${_demo_cpu_source})
