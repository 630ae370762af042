# fonvik_add_program(NAME SOURCES ... LIBS ...)
#
# A program that keeps the machine-wide engine location store, built twice from the same
# sources, so that a build never changes the machine's own store whoever runs it:
#   NAME            in the build's program folder (app/), with the build tree's store,
#                   FONVIK_TREE_STORE;
#   NAME_installed  written as for-install/NAME, with FONVIK_MACHINE_STORE; this is the one
#                   that `cmake --install` and the package install as NAME.
# The program's main() hands FONVIK_PROGRAM_STORE to setMachineStorePath().
function(fonvik_add_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
    foreach(variant tree installed)
        if(variant STREQUAL tree)
            set(target ${name})
            set(store ${FONVIK_TREE_STORE})
            set(folder ${FONVIK_APP_DIR})
        else()
            set(target ${name}_installed)
            set(store ${FONVIK_MACHINE_STORE})
            set(folder ${CMAKE_BINARY_DIR}/for-install)
        endif()
        add_executable(${target} ${arg_SOURCES})
        target_link_libraries(${target} PRIVATE ${arg_LIBS} fonvik_defaults)
        target_compile_definitions(${target} PRIVATE FONVIK_PROGRAM_STORE="${store}")
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
                                                   RUNTIME_OUTPUT_DIRECTORY ${folder})
        add_dependencies(${target} engine)
    endforeach()
    install(TARGETS ${name}_installed RUNTIME DESTINATION .)
endfunction()
