# The engine's file system held in memory (mem_file_system.h), for the engine's tests and
# its header fuzz target: a test double, kept out of the library that users install.
add_library(test_memfs STATIC ${CMAKE_CURRENT_LIST_DIR}/mem_file_system.cpp)
target_include_directories(test_memfs PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                                             ${PROJECT_SOURCE_DIR}/engine/src)
target_link_libraries(test_memfs PUBLIC engine_core PRIVATE fonvik_defaults)
