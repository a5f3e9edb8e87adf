# Boost 1.74 headers and the static Boost.filesystem of this prefix.
get_filename_component(_boost_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(Boost_VERSION 1.74.0)
set(Boost_VERSION_STRING 1.74.0)
set(Boost_INCLUDE_DIRS "${_boost_prefix}/include")
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_boost_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS BOOST_ALL_NO_LIB)
  add_library(Boost::boost INTERFACE IMPORTED)
  set_target_properties(Boost::boost PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
  add_library(Boost::filesystem STATIC IMPORTED)
  set_target_properties(Boost::filesystem PROPERTIES
    IMPORTED_LOCATION "${_boost_prefix}/lib/libboost_filesystem.a"
    INTERFACE_LINK_LIBRARIES "Boost::headers;bcrypt"
    INTERFACE_COMPILE_DEFINITIONS BOOST_FILESYSTEM_STATIC_LINK=1)
endif()
foreach(_boost_component IN LISTS Boost_FIND_COMPONENTS)
  if(_boost_component STREQUAL "filesystem" OR _boost_component STREQUAL "headers")
    set(Boost_${_boost_component}_FOUND TRUE)
  else()
    set(Boost_${_boost_component}_FOUND FALSE)
  endif()
endforeach()
set(Boost_FOUND TRUE)
