# The layers of the code, lowest first: each one's folder and the folders its
# code may include. Dependencies point down only. The build gives each library
# an include folder that shows just these folders, and the layering test
# (tests/layering) checks every source's includes against the same table.
macro(quorvel_layer folder)
  cmake_parse_arguments(_layer "" "" "SEES" ${ARGN})
  list(APPEND QUORVEL_LAYERS ${folder})
  set(QUORVEL_LAYER_SEES_${folder} ${_layer_SEES})
endmacro()

set(QUORVEL_LAYERS "")
quorvel_layer(platform SEES platform)
# Each system's implementation sees the interfaces and its own folder only.
quorvel_layer(platform/posix SEES platform platform/posix)
quorvel_layer(platform/windows SEES platform platform/windows)
quorvel_layer(common SEES platform common)
quorvel_layer(updatemanager/release SEES platform common updatemanager/release)
quorvel_layer(updatemanager/src SEES platform common updatemanager/release updatemanager/src)
quorvel_layer(updater
  SEES platform common updatemanager/release updatemanager/src updater)
quorvel_layer(resources-server SEES platform common updatemanager/release resources-server)
# The folders whose code may include anything.
set(QUORVEL_UNLAYERED_FOLDERS tests bench)

# Makes `target`'s public include folder: a folder in the build tree that holds
# symbolic links to the folders `layer` may see, so includes stay rooted at
# the project root ("platform/X.h") and one that reaches up a layer does not
# compile. The folder is made anew at each configure, so a folder taken out of
# the table is gone from it. The implementation folders come with platform/;
# the layering test keeps them apart.
function(quorvel_layer_include_directories target layer)
  if(NOT layer IN_LIST QUORVEL_LAYERS)
    message(FATAL_ERROR "No layer ${layer} in cmake/Layers.cmake")
  endif()
  string(MAKE_C_IDENTIFIER "${layer}" name)
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  # Removes the links themselves, never what they point to.
  file(REMOVE_RECURSE ${view})
  foreach(folder IN LISTS QUORVEL_LAYER_SEES_${layer})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()
