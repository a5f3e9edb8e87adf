# quorvel_juce_core_for_mingw32(TARGET): for the 32-bit MinGW build, TARGET
# (the static JUCE library) compiles juce_core from a copy in the build folder
# with one line changed. For 32-bit MinGW, JUCE 7.0.5 names COM interfaces
# through a template of its own instead of MinGW's __uuidof, and that template
# gives a null id for every system interface (DXGI, DirectWrite, the shell's
# dialogs): the first window crashes. MinGW's __uuidof, which JUCE's 64-bit
# MinGW build uses, serves 32-bit code as well.
function(quorvel_juce_core_for_mingw32 target)
  set(copy ${CMAKE_BINARY_DIR}/juce-modules)
  set(header native/juce_win32_ComSmartPtr.h)
  file(COPY ${JUCE_MODULES_DIR}/juce_core DESTINATION ${copy}
       PATTERN juce_win32_ComSmartPtr.h EXCLUDE)
  file(READ ${JUCE_MODULES_DIR}/juce_core/${header} text)
  set(exception "(JUCE_MINGW && JUCE_32BIT) || ")
  string(FIND "${text}" "${exception}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "JUCE's ${header} no longer has the 32-bit MinGW exception; "
                        "check whether the copy is still needed")
  endif()
  string(REPLACE "${exception}" "" text "${text}")
  # Written only when it changes, so a configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${copy}/juce_core/${header} CONTENT "${text}" @ONLY)
  get_target_property(sources juce_core INTERFACE_SOURCES)
  list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/juce_core/" "${copy}/juce_core/")
  set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES ${sources})
  # <juce_core/...> from the copy, in JUCE's other modules too.
  target_include_directories(${target} BEFORE PRIVATE ${copy})
endfunction()
