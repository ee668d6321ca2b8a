include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/UnitySkip.cmake)

# The controller's files: every file of the main screen's folder (the controller with all its
# LumorandeViewController+<part>.cpp files, its interface definition, views and screen-wide
# features). They build as the one `controller` target (CMakeLists.txt); the features of the
# other folders build with their folder's library.
function(tellora_controller_sources out)
    file(GLOB_RECURSE mainscreen CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/mainscreen/*.cpp")
    set(${out} ${mainscreen} PARENT_SCOPE)
endfunction()

# tellora_unity_build(TARGET): with TELLORA_UNITY (CI's builds) a library compiles its sources
# a batch at a time, which parses the shared headers and instantiates the shared templates
# once per batch instead of once per file: less than half the processor time of a whole
# build. Names private to a source file (anonymous namespaces, statics) must therefore
# differ between the files of one library.
function(tellora_unity_build target)
    if(TELLORA_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
        # Every source of a batch is an included file, so fixtures in anonymous namespaces
        # look to GCC as if a header declared them; clang has no such warning (nor option).
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        list(TRANSFORM TELLORA_UNITY_SKIP PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE skipped)
        set_source_files_properties(${skipped} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

# tellora_library(NAME DIR DEPS ...): a static library made of every .cpp below DIR. Headers are included by their path below src/ ("platform/foundation/RunLoop.h").
# A folder with no sources yet becomes an interface library so dependants still link.
function(tellora_library name dir)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    if(sources)
        add_library(${name} STATIC ${sources})
        tellora_unity_build(${name})
        target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# tellora_tests(NAME DIR [FILES GLOB] [EXCLUDE GLOB] DEPS ...): one GoogleTest executable from
# every .cpp in DIR (or those FILES matches, less those EXCLUDE matches), each of its suites
# one CTest test (TestSuites.cmake).
function(tellora_tests name dir)
    cmake_parse_arguments(ARG "" "FILES;EXCLUDE" "DEPS" ${ARGN})
    if(NOT ARG_FILES)
        set(ARG_FILES "*.cpp")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/${ARG_FILES}")
    if(ARG_EXCLUDE)
        file(GLOB_RECURSE excluded CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/${ARG_EXCLUDE}")
        if(sources AND excluded)
            list(REMOVE_ITEM sources ${excluded})
        endif()
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    tellora_unity_build(${name})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} tellora_test_support GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE TELLORA_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
    tellora_test_suites(${name} LABELS ${name} TIMEOUT 600)
endfunction()
