# The launchers of the vendor guide, taken out of the guide at configure time
# (each is the fenced block after a "<!-- sample: NAME -->" line), so that
# the tests build and run exactly what a vendor copies.
set(_guide ${PROJECT_SOURCE_DIR}/docs/vendor-guide.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_guide})
file(READ ${_guide} _guideText)

# A batch file is written with CR LF line ends, as cmd.exe reads them.
function(updater_guide_sample name out)
  string(FIND "${_guideText}" "<!-- sample: ${name} -->\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "docs/vendor-guide.md has no sample ${name}")
  endif()
  string(SUBSTRING "${_guideText}" ${at} -1 rest)
  string(FIND "${rest}" "```" open)
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n" lineEnd)
  math(EXPR bodyStart "${lineEnd} + 1")
  string(SUBSTRING "${rest}" ${bodyStart} -1 rest)
  string(FIND "${rest}" "```\n" close)
  string(SUBSTRING "${rest}" 0 ${close} body)
  if(name MATCHES "\\.cmd$")
    string(REPLACE "\n" "\r\n" body "${body}")
  endif()
  set(path ${CMAKE_BINARY_DIR}/samples/${name})
  # Written only when it changes, so configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${path} CONTENT "${body}" @ONLY)
  set(${out} ${path} PARENT_SCOPE)
endfunction()
