# cmake -DROOT=<folder> -DNAMES=<name,name,...> -P TestHomes.cmake
# Empties ROOT and makes an empty home folder, with its .config, for every test named.
if(NOT ROOT OR NOT NAMES)
  message(FATAL_ERROR "TestHomes.cmake: ROOT and NAMES are required")
endif()
file(REMOVE_RECURSE "${ROOT}")
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  file(MAKE_DIRECTORY "${ROOT}/${name}/.config")
endforeach()
