// The engine's shared library is engine_core linked whole (engine/CMakeLists.txt); CMake
// wants a source of the library's own, and this is it.
