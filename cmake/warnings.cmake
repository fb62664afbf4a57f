# Warnings for every target of ours; -Werror only when asked (CI asks).
add_library(tavro_warnings INTERFACE)
target_compile_options(tavro_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor)
if(TAVRO_WERROR)
  target_compile_options(tavro_warnings INTERFACE -Werror)
endif()
# GCC 12 at -O2 and above warns of overlapping copies inside std::string's own operator+ and
# insert (its bugs 105329 and 105651), in code that copies nothing onto itself.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tavro_warnings INTERFACE -Wno-restrict)
endif()
