# Included right after Poco's project(): once every target exists, Foundation
# alone is built file by file (its sources clash when concatenated).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
  set_target_properties Foundation PROPERTIES UNITY_BUILD OFF)
