# Warnings are errors in our own code; third-party headers come in as system includes.
set(VX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough -Werror)

function(vx_warnings target)
    target_compile_options(${target} PRIVATE ${VX_WARNINGS})
endfunction()

function(vx_add_directory_if_present dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endfunction()

# Adds every folder below `dir` that has a CMakeLists.txt. Those files never add
# sub-folders themselves, so each piece of the tree can be added without touching
# a shared list.
function(vx_add_nested_directories dir)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(sub ${list_file} DIRECTORY)
        if(sub STREQUAL "")
            add_subdirectory(${dir})
        else()
            add_subdirectory(${dir}/${sub})
        endif()
    endforeach()
endfunction()

# vx_add_gtest(NAME n SOURCES ... LIBS ... [QT_APP] [OWN_MAIN])
# One GoogleTest executable; each test case becomes a CTest test. GUI tests run offscreen.
# QT_APP: a main that creates the QApplication first; OWN_MAIN: the sources bring main().
function(vx_add_gtest)
    cmake_parse_arguments(T "QT_APP;OWN_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    vx_warnings(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE vx_test_support ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    if(T_QT_APP)
        target_link_libraries(${T_NAME} PRIVATE vx_test_qt_main)
    elseif(NOT T_OWN_MAIN)
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
    # Widget tests go offscreen in their own main(); the source folder is compiled into the
    # test support library, so no environment has to travel through test discovery.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# vx_add_fuzzer(NAME n SOURCES ... LIBS ... CORPUS dir)
# With VX_FUZZ (clang) a libFuzzer binary; otherwise the same entry point linked with a
# small driver that replays the seed corpus, run as a CTest test in every build.
function(vx_add_fuzzer)
    cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
    if(VX_FUZZ)
        add_executable(${F_NAME} ${F_SOURCES})
        target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_driver.cpp)
        add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME} ${F_CORPUS})
    endif()
    vx_warnings(${F_NAME})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()

# vx_add_bench(NAME n SOURCES ... LIBS ...)
function(vx_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    vx_warnings(${B_NAME})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
