# qscan_header_only(<target> <header> <package> <package target>)
# A header-only library as the INTERFACE target <target>. A native build takes the package's own
# CMake target. A cross build takes a copy made for the target system if there is one, and else
# the build machine's, through a link to the folder that holds <header> alone: the rest of the
# build machine's headers must stay off the target's include path. <header> is a path such as
# CLI/CLI.hpp whose first part is the folder linked.
function(qscan_header_only target header package package_target)
  add_library(${target} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    string(MAKE_C_IDENTIFIER "QSCAN_${target}_INCLUDE" cache)
    string(REGEX REPLACE "/.*" "" top ${header})
    find_path(${cache} ${header})
    if(NOT ${cache})
      find_path(${cache} ${header} PATHS /usr/include /usr/local/include
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    endif()
    set(linked ${CMAKE_BINARY_DIR}/header-only/${target})
    file(MAKE_DIRECTORY ${linked})
    file(CREATE_LINK ${${cache}}/${top} ${linked}/${top} SYMBOLIC)
    target_include_directories(${target} SYSTEM INTERFACE ${linked})
  else()
    find_package(${package} CONFIG REQUIRED)
    target_link_libraries(${target} INTERFACE ${package_target})
  endif()
endfunction()
