# Warning flags shared by every target of the project.
add_library(ostrel2_warnings INTERFACE)
target_compile_options(ostrel2_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wno-unused-parameter>)
