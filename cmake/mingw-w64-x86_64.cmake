# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model),
# linked statically so vam_palimor.exe needs no MinGW runtime DLLs.
#
# Libraries: libzip and GoogleTest built for MinGW by tools/build-windows-deps
# into PALIMOR_WINDOWS_DEPS; nlohmann-json from Debian's package through a
# mirror that holds only its headers and CMake config, so the host's
# /usr/include never reaches the cross compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

if(NOT PALIMOR_WINDOWS_DEPS)
  if(DEFINED ENV{PALIMOR_WINDOWS_DEPS})
    set(PALIMOR_WINDOWS_DEPS "$ENV{PALIMOR_WINDOWS_DEPS}")
  else()
    get_filename_component(PALIMOR_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows/deps" ABSOLUTE)
  endif()
endif()
# try_compile projects get the toolchain file without the cache: pass it on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PALIMOR_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${PALIMOR_WINDOWS_DEPS}/libzip ${PALIMOR_WINDOWS_DEPS}/googletest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the MinGW tree and the libzip prefix only.
set(ENV{PKG_CONFIG_LIBDIR} "${PALIMOR_WINDOWS_DEPS}/libzip/lib/pkgconfig:/usr/${MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(nlohmann_json_DIR "${PALIMOR_WINDOWS_DEPS}/host-headers/share/cmake/nlohmann_json" CACHE PATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests (and test discovery) run under Wine in a prefix inside the build folder.
if(NOT PALIMOR_WINE_PREFIX)
  set(PALIMOR_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(_palimor_wine_run "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run" ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_palimor_wine_run};--prefix;${PALIMOR_WINE_PREFIX}")
endif()
