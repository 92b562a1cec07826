# The browser build (emcmake cmake): the same engine and game, with the web back end in place of
# SDL, SQLite, simdjson and libvorbis, none of which has a web build here. Included from the top
# CMakeLists.txt only under Emscripten, so the desktop build never sees it.

set(ARROWSONG_WEB_ASSETS "" CACHE PATH "The generated asset tree (songs, charts, cards) to ship")
set(ARROWSONG_WEB_OUT ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page and its files go")
set(ARROWSONG_WEB_ICONS "" CACHE PATH "The page's icons, drawn on the host (app_icons)")
if(NOT ARROWSONG_WEB_ASSETS OR NOT EXISTS ${ARROWSONG_WEB_ASSETS}/Freeplay)
  message(FATAL_ERROR "ARROWSONG_WEB_ASSETS must name a built asset tree (make web builds one)")
endif()
if(NOT ARROWSONG_WEB_ICONS OR NOT EXISTS ${ARROWSONG_WEB_ICONS}/icon-512.png)
  message(FATAL_ERROR "ARROWSONG_WEB_ICONS must name the drawn icons (make web draws them)")
endif()
find_program(NODE_EXECUTABLE node REQUIRED)

# Debian's emscripten libc++ keeps coroutines under experimental/; the shim forwards them.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/shim)
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Header-only libraries from the host, each through a folder that holds it alone, so the host's C
# headers never mix with emscripten's.
set(WEB_EXT ${CMAKE_BINARY_DIR}/ext)
file(MAKE_DIRECTORY ${WEB_EXT})
foreach(lib nlohmann stb)
  if(NOT EXISTS ${WEB_EXT}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${WEB_EXT}/${lib} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${WEB_EXT})
# The game reports faults by exception at every callback boundary; emscripten's default would abort.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The engine, in layers made as the desktop makes them (arrowsong_layer, in the top CMakeLists.txt):
# the desktop adapters give way to their web counterparts in platform/web/.
file(GLOB_RECURSE WEB_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
foreach(desktop_only media/sdl_backend.cpp media/sdl_text.cpp media/sdl_gamepads.cpp
        media/x11_event_times.cpp
        media/sdl_control_names.cpp media/clip_loading.cpp
        data/prefs.cpp data/json_reader.cpp media/ogg.cpp)
  list(REMOVE_ITEM WEB_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/${desktop_only})
endforeach()
arrowsong_layer(platform SOURCES ${WEB_PLATFORM_SOURCES})
# The time stretch: Rubber Band from Debian's source package (scripts/bootstrap web unpacks it),
# built whole from its single-file unit with its own FFT and resampler.
set(ARROWSONG_RUBBERBAND_SOURCE /usr/local/src/arrowsong/rubberband CACHE PATH
    "Rubber Band's source tree (scripts/bootstrap web unpacks Debian's)")
if(NOT EXISTS ${ARROWSONG_RUBBERBAND_SOURCE}/single/RubberBandSingle.cpp)
  message(FATAL_ERROR "No Rubber Band source at ${ARROWSONG_RUBBERBAND_SOURCE}: run scripts/bootstrap web")
endif()
add_library(web_rubberband STATIC ${ARROWSONG_RUBBERBAND_SOURCE}/single/RubberBandSingle.cpp)
target_compile_options(web_rubberband PRIVATE -O2 -w)
target_include_directories(web_rubberband SYSTEM PUBLIC ${ARROWSONG_RUBBERBAND_SOURCE})
target_link_libraries(arrowsong_platform PRIVATE web_rubberband)
target_compile_definitions(arrowsong_platform PRIVATE
  ARROWSONG_SOURCE_ASSETS="/assets" ARROWSONG_BUILD_ASSETS="/assets")
arrowsong_game_layers()
file(GLOB WEB_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
# The command line's subcommands, its --ads parser and the headless runner (run.cpp) have no
# use on a page; its hook lists (run_hooks.cpp) are shared with the page. The songs commands stay:
# the page's song picker imports through them.
foreach(desktop_only main.cpp window_run.cpp chart_commands.cpp content_commands.cpp
        progress_commands.cpp settings_commands.cpp replay_commands.cpp ad_script.cpp run.cpp)
  list(REMOVE_ITEM WEB_APP_SOURCES ${CMAKE_SOURCE_DIR}/src/app/${desktop_only})
endforeach()
arrowsong_layer(app SOURCES ${WEB_APP_SOURCES} PUBLIC arrowsong_scenes)
target_compile_definitions(arrowsong_app PRIVATE ARROWSONG_VERSION="${PROJECT_VERSION}")

# The page's entry point. Songs' audio stays out of the packed data file: the page fetches each
# one when it is first played (web/arrowsong_web.js).
add_executable(game ${CMAKE_SOURCE_DIR}/src/web/web_main.cpp)
target_link_libraries(game PRIVATE arrowsong_app)
target_include_directories(game PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(game PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${ARROWSONG_WEB_OUT})
target_link_options(game PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -lidbfs.js
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
  --pre-js ${CMAKE_SOURCE_DIR}/web/arrowsong_web.js
  "SHELL:--preload-file ${ARROWSONG_WEB_ASSETS}@/assets"
  "SHELL:--exclude-file *.ogg" "SHELL:--exclude-file *.songgen-stamp"
  # The licence's full text is a file of the site (LICENSE.txt); About shows the notices.
  "SHELL:--exclude-file *LICENSE")
set_property(TARGET game APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/arrowsong_web.js)

# The songs' decoder, run by the page in a worker of its own (web/clip_worker.js): the game's own
# audio reader and nothing else, so a song is decoded off the main thread exactly as the game
# would decode it. Built with the page, beside it.
add_executable(clip_decoder ${CMAKE_SOURCE_DIR}/src/web/clip_decoder.cpp)
target_link_libraries(clip_decoder PRIVATE arrowsong_platform)
target_include_directories(clip_decoder PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(clip_decoder PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${ARROWSONG_WEB_OUT})
target_link_options(clip_decoder PRIVATE
  -sENVIRONMENT=worker -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=32MB --no-entry
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPU8,HEAPF32
  --pre-js ${CMAKE_SOURCE_DIR}/web/clip_worker.js)
set_property(TARGET clip_decoder APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/clip_worker.js)
add_dependencies(game clip_decoder)

# The page itself, its manifest and icons, the licences, the fonts (DejaVu cut to what the game
# draws, the rest of it and the fallbacks in slices fetched when a title needs them), and the
# songs' audio as separate files; then the service worker that lists them all for the offline
# copy, and last every file precompressed beside itself.
set(WEB_FONTS /usr/share/fonts/truetype)
add_custom_command(TARGET game POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html
          ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/web/audio_worklet.js
          ${ARROWSONG_WEB_OUT}/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${ARROWSONG_WEB_OUT}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/THIRD_PARTY_NOTICES
          ${ARROWSONG_WEB_OUT}/THIRD_PARTY_NOTICES.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ARROWSONG_WEB_OUT}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${ARROWSONG_WEB_ICONS}/icon-192.png
          ${ARROWSONG_WEB_ICONS}/icon-512.png ${ARROWSONG_WEB_OUT}/icons/
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ARROWSONG_WEB_OUT}/fonts
  # Kana, CJK and Hangul: the fallback fonts in slices, each fetched only when a title needs it.
  COMMAND ${CMAKE_SOURCE_DIR}/web/slice_fallback.sh
          ${WEB_FONTS}/droid/DroidSansFallbackFull.ttf
          ${WEB_FONTS}/nanum/NanumGothic.ttf ${ARROWSONG_WEB_OUT}/fonts
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/ship_fonts.mjs ${WEB_FONTS}/dejavu
          ${ARROWSONG_WEB_OUT}/fonts
  COMMAND ${CMAKE_SOURCE_DIR}/web/ship_audio.sh ${ARROWSONG_WEB_ASSETS} ${ARROWSONG_WEB_OUT}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/ship_offline.mjs ${ARROWSONG_WEB_OUT}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/ship_compress.mjs ${ARROWSONG_WEB_OUT}
  VERBATIM)
set_property(TARGET game APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html
  ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/web/audio_worklet.js
  ${CMAKE_SOURCE_DIR}/web/sw.js
  ${CMAKE_SOURCE_DIR}/web/ship_offline.mjs ${CMAKE_SOURCE_DIR}/web/ship_fonts.mjs
  ${CMAKE_SOURCE_DIR}/web/ship_compress.mjs ${CMAKE_SOURCE_DIR}/LICENSE
  ${CMAKE_SOURCE_DIR}/THIRD_PARTY_NOTICES)

# Unit tests of the web counterparts, run under Node (make web-test): the desktop reader's own
# JSON tests, conformance suite included, against the web reader, and the web Ogg reader on the
# generated songs. SINGLE_FILE keeps Node from fetching the wasm by path.
set(WEB_GTEST /usr/src/googletest/googletest)
add_library(web_gtest STATIC EXCLUDE_FROM_ALL ${WEB_GTEST}/src/gtest-all.cc ${WEB_GTEST}/src/gtest_main.cc)
target_include_directories(web_gtest SYSTEM PUBLIC ${WEB_GTEST}/include PRIVATE ${WEB_GTEST})
target_compile_definitions(web_gtest PUBLIC GTEST_HAS_PTHREAD=0)
add_executable(web_unit_tests EXCLUDE_FROM_ALL
  ${CMAKE_SOURCE_DIR}/tests/platform/json_reader_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform/time_stretch_test.cpp
  ${CMAKE_SOURCE_DIR}/web/test/unit/web_ogg_test.cpp)
target_link_libraries(web_unit_tests PRIVATE arrowsong_platform web_gtest)
target_compile_definitions(web_unit_tests PRIVATE
  ARROWSONG_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ARROWSONG_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
  ARROWSONG_WEB_ASSETS="${ARROWSONG_WEB_ASSETS}")
target_link_options(web_unit_tests PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB)
