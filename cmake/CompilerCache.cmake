# Compiles through ccache when it is installed. Paths are hashed relative to the source folder, so
# several checkouts of the project (and their build folders inside them) share one cache.
find_program(OSTREL2_CCACHE ccache)
if(OSTREL2_CCACHE)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
        ${OSTREL2_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
