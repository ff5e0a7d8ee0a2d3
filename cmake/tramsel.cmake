# Build conventions shared by every area: warnings, sanitizers, ccache, and the
# one-line helpers that add a module, a test, a benchmark or a page.

find_program(TRAMSEL_CCACHE ccache)
if(TRAMSEL_CCACHE)
  # CCACHE_BASEDIR at the checkout root lets a fresh clone reuse earlier objects.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${TRAMSEL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(TRAMSEL_SANITIZE AND TRAMSEL_TSAN)
  message(FATAL_ERROR "TRAMSEL_SANITIZE and TRAMSEL_TSAN cannot be combined")
endif()
if(TRAMSEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TRAMSEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)

set(TRAMSEL_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# tramsel_library(name SOURCES a.cpp ... [DEPS lib ...])
# A static library; sources include each other from the checkout root
# ("base/threads/pool.h").
function(tramsel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${TRAMSEL_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tramsel_test(name SOURCES a_test.cpp ... [DEPS lib ...] [LABELS l ...] [XVFB] [SHARDS n])
# One test binary an area, run by CTest; XVFB runs it on a virtual display.
# SHARDS splits a long program's tests into n CTest entries (name/1 ...) that
# run side by side, so that one program does not hold up the whole run.
function(tramsel_test name)
  cmake_parse_arguments(ARG "XVFB" "SHARDS" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${TRAMSEL_GENERATED_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The code under test comes optimised from its libraries; the test files
  # themselves are mostly test-framework expansions, which -O2 makes a third
  # slower to compile for no gain in what they check.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  if(TRAMSEL_PRODUCTS_ONLY)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set(command $<TARGET_FILE:${name}> --gtest_brief=1)
  if(ARG_XVFB)
    set(command ${PROJECT_SOURCE_DIR}/tools/testing/with-display ${command})
  endif()
  set(environment TRAMSEL_SOURCE_DIR=${PROJECT_SOURCE_DIR} TRAMSEL_BINARY_DIR=${PROJECT_BINARY_DIR})
  if(NOT ARG_SHARDS)
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set(tests ${name})
  else()
    set(tests)
    foreach(i RANGE 1 ${ARG_SHARDS})
      math(EXPR index "${i} - 1")
      add_test(NAME ${name}/${i} COMMAND ${command})
      set_tests_properties(${name}/${i} PROPERTIES ENVIRONMENT
        "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
      list(APPEND tests ${name}/${i})
    endforeach()
  endif()
  if(ARG_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# tramsel_bench(name SOURCES a_bench.cpp ... [DEPS lib ...])
# Benchmarks are built with everything (so they keep compiling) but run only by scripts/bench.
function(tramsel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${TRAMSEL_GENERATED_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  if(TRAMSEL_PRODUCTS_ONLY)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# tramsel_test_program(target)
# A program or module that only the tests or benchmarks run (a test server, a
# probe): a products-only build leaves it out.
function(tramsel_test_program target)
  if(TRAMSEL_PRODUCTS_ONLY)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# tramsel_page(target PAGE_DIR dir SYMBOL name [SOURCES dir...] [ASSETS dir...] [DEPENDS target...])
# Bundles a page with esbuild (entries and static files listed in its page.json),
# compresses every file with Brotli and makes a static library `target` that
# holds them as an asset table reached through the function `SYMBOL()`
# (declared in base/assets/asset_table.h). SOURCES are further folders the
# bundle imports from; ASSETS folders of generated files served at the page's
# root, made by the DEPENDS targets.
function(tramsel_page target)
  cmake_parse_arguments(ARG "" "PAGE_DIR;SYMBOL" "SOURCES;ASSETS;DEPENDS" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/pages/${target})
  set(globs ${ARG_PAGE_DIR}/*)
  foreach(dir ${ARG_SOURCES})
    list(APPEND globs ${dir}/*.js)
  endforeach()
  file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS ${globs})
  list(FILTER page_inputs EXCLUDE REGEX "/(e2e|testdata|node_modules)/|\\.test\\.js$")
  # Rewritten only when the list changes, so a removed file (a translation
  # table, say) rebuilds the page too.
  file(CONFIGURE OUTPUT ${out}/inputs.txt CONTENT "${page_inputs}")
  set(assets_args)
  set(assets_stamp)
  foreach(dir ${ARG_ASSETS})
    list(APPEND assets_args --assets ${dir})
    list(APPEND assets_stamp ${dir}/../done.stamp)
  endforeach()
  add_custom_command(
    OUTPUT ${out}/assets.cpp ${out}/assets_data.S ${out}/assets.br
    COMMAND node ${PROJECT_SOURCE_DIR}/tools/pages/build-page.mjs
            --page ${ARG_PAGE_DIR} --out ${out} --symbol ${ARG_SYMBOL} ${assets_args}
    DEPENDS ${page_inputs} ${out}/inputs.txt ${assets_stamp} ${ARG_DEPENDS} ${PROJECT_SOURCE_DIR}/tools/pages/build-page.mjs
            ${PROJECT_SOURCE_DIR}/tools/pages/script_fonts.mjs
            ${PROJECT_SOURCE_DIR}/package-lock.json
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Bundling and embedding page ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out}/assets.cpp ${out}/assets_data.S)
  set_source_files_properties(${out}/assets_data.S PROPERTIES OBJECT_DEPENDS ${out}/assets.br)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC tramsel_assets)
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()

# tramsel_plugin(target NAME Name SOURCES a.cpp ... [DEPS lib ...]
#                [EDITOR_SOURCES e.cpp ... EDITOR_DEPS lib ...])
# A plug-in library on the plug-in layer (platform/plugin): the product's
# sources define tramsel_plugin_product(). Built as the VST3 bundle
# plugins/Name.vst3/Contents/x86_64-linux/Name.so with a copy as
# plugins/Name.clap; only the entry points are visible to hosts.
# The editor, when there is one, is a shared object of its own beside each
# (Name.so.editor in the bundle, Name.clap.editor), loaded only when a host
# opens it (platform/plugin/editor_module.h), so the plug-in itself links no
# toolkit; its sources hold TRAMSEL_EDITOR_ENTRY.
function(tramsel_plugin target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;EDITOR_SOURCES;EDITOR_DEPS" ${ARGN})
  set(bundle ${PROJECT_BINARY_DIR}/plugins/${ARG_NAME}.vst3/Contents/x86_64-linux)
  add_library(${target} SHARED ${ARG_SOURCES} $<TARGET_OBJECTS:tramsel_plugin_entries>)
  set(libraries ${target})
  if(ARG_EDITOR_SOURCES)
    add_library(${target}_editor SHARED ${ARG_EDITOR_SOURCES})
    target_link_libraries(${target}_editor PRIVATE tramsel_plugin ${ARG_EDITOR_DEPS})
    set_target_properties(${target}_editor PROPERTIES OUTPUT_NAME ${ARG_NAME} SUFFIX ".so.editor")
    add_custom_command(TARGET ${target}_editor POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}_editor>
              ${PROJECT_BINARY_DIR}/plugins/${ARG_NAME}.clap.editor
      VERBATIM)
    # Building the plug-in builds its editor: hosts and tests load both.
    add_dependencies(${target} ${target}_editor)
    list(APPEND libraries ${target}_editor)
    set_property(TARGET ${target} PROPERTY TRAMSEL_CLAP_EDITOR_FILE ${PROJECT_BINARY_DIR}/plugins/${ARG_NAME}.clap.editor)
  endif()
  target_link_libraries(${target} PRIVATE tramsel_plugin ${ARG_DEPS})
  foreach(lib IN LISTS libraries)
    target_include_directories(${lib} PRIVATE ${PROJECT_SOURCE_DIR} ${TRAMSEL_GENERATED_DIR})
    target_link_options(${lib} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
    # Under clang's sanitizers the runtime lives in the program that loads the
    # plug-in, so only then may its symbols stay open.
    if(NOT (TRAMSEL_SANITIZE OR TRAMSEL_TSAN) OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_link_options(${lib} PRIVATE -Wl,--no-undefined)
    endif()
    set_target_properties(${lib} PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${bundle})
  endforeach()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_NAME})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/plugins/${ARG_NAME}.clap
    VERBATIM)
  set_property(TARGET ${target} PROPERTY TRAMSEL_CLAP_FILE ${PROJECT_BINARY_DIR}/plugins/${ARG_NAME}.clap)
  set_property(TARGET ${target} PROPERTY TRAMSEL_VST3_BUNDLE ${PROJECT_BINARY_DIR}/plugins/${ARG_NAME}.vst3)
endfunction()
