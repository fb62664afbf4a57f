# Warnings for every target of ours; -Werror only when asked (CI asks).
add_library(tavro_warnings INTERFACE)
target_compile_options(tavro_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor)
if(TAVRO_WERROR)
  target_compile_options(tavro_warnings INTERFACE -Werror)
endif()
