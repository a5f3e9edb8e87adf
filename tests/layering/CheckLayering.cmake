# Checks every source's includes against the layers of cmake/Layers.cmake and
# names each one that reaches up a layer, or that is not rooted at the project
# root, as file:line. Exits with an error when there is any.
#
#   cmake -DSOURCE_DIR=TREE -P tests/layering/CheckLayering.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Layers.cmake)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR must name the tree to check")
endif()

# The layer whose folder holds `path`, the deepest one; empty when none does.
function(layer_of path out)
  set(found "")
  foreach(layer IN LISTS QUORVEL_LAYERS)
    string(FIND "${path}" "${layer}/" at)
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" foundLength)
    if(at EQUAL 0 AND length GREATER foundLength)
      set(found ${layer})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The project's top folders: a rooted include starts with one of them.
set(roots ${QUORVEL_UNLAYERED_FOLDERS})
foreach(layer IN LISTS QUORVEL_LAYERS)
  string(REGEX REPLACE "/.*" "" top "${layer}")
  list(APPEND roots ${top})
endforeach()
list(REMOVE_DUPLICATES roots)

# What is wrong with `file` including `header` (quoted when `quote` is "),
# or nothing.
function(include_fault file header quote out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX REPLACE "/.*" "" top "${header}")
  if(NOT top IN_LIST roots)
    if(quote STREQUAL "\"")
      set(${out} "includes \"${header}\", which is not rooted at the project root" PARENT_SCOPE)
    endif()
    return()
  endif()
  layer_of("${file}" fileLayer)
  if(NOT fileLayer)
    return()
  endif()
  layer_of("${header}" headerLayer)
  if(NOT headerLayer IN_LIST QUORVEL_LAYER_SEES_${fileLayer})
    if(NOT headerLayer)
      set(headerLayer "no layer")
    endif()
    set(${out} "includes \"${header}\" (${headerLayer}), which ${fileLayer} may not see"
        PARENT_SCOPE)
  endif()
endfunction()

# Appends to `faults` in the caller each faulty include of `file` as file:line.
function(check_file file)
  file(READ "${SOURCE_DIR}/${file}" text)
  # Includes stand at the top; what follows the line of the last one is not read.
  string(FIND "${text}" "include" last REVERSE)
  if(last LESS 0)
    return()
  endif()
  string(SUBSTRING "${text}" ${last} -1 rest)
  string(FIND "${rest}" "\n" lineEnd)
  if(lineEnd GREATER_EQUAL 0)
    math(EXPR length "${last} + ${lineEnd}")
    string(SUBSTRING "${text}" 0 ${length} text)
  endif()
  # The text becomes a list of its lines: characters that a CMake list reads
  # as separators, escapes or brackets are replaced first.
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(found ${faults})
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)")
      include_fault("${file}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}" fault)
      if(fault)
        list(APPEND found "${file}:${number}: ${fault}")
      endif()
    endif()
  endforeach()
  set(faults ${found} PARENT_SCOPE)
endfunction()

set(faults "")
foreach(top IN LISTS roots)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
       "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.hpp" "${SOURCE_DIR}/${top}/*.cpp"
       "${SOURCE_DIR}/${top}/*.cc" "${SOURCE_DIR}/${top}/*.c" "${SOURCE_DIR}/${top}/*.inc")
  list(SORT files)
  foreach(file IN LISTS files)
    check_file("${file}")
  endforeach()
endforeach()

list(LENGTH faults count)
if(count GREATER 0)
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  message(FATAL_ERROR "${count} include(s) break the layering of cmake/Layers.cmake")
endif()
message(STATUS "Every include keeps to its layer")
