# Finds JUCE 8 and adds it to the build. scripts/setup unpacks Debian's patched source package into the
# cache below and links the version it set up as `juce`; JUCE_SOURCE_DIR points the build at any other JUCE 8
# checkout instead.
if(DEFINED ENV{XDG_CACHE_HOME})
    set(_tavone_cache "$ENV{XDG_CACHE_HOME}")
else()
    set(_tavone_cache "$ENV{HOME}/.cache")
endif()

set(JUCE_SOURCE_DIR "${_tavone_cache}/tavone-bass/juce"
    CACHE PATH "JUCE 8 source tree (the folder holding JUCE's top-level CMakeLists.txt)")

if(NOT EXISTS "${JUCE_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE found in ${JUCE_SOURCE_DIR}: run scripts/setup, or pass -DJUCE_SOURCE_DIR=<JUCE 8 folder>")
endif()

add_subdirectory("${JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
