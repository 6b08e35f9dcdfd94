# Shared part of the two mingw-w64 toolchains (posix threads variant).
set(CMAKE_C_COMPILER ${TAVRO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVRO_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAVRO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs run under Wine; the wrapper sets up the prefix's environment.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/winerun)
