# How a user gets the product: CMake's install rules put everything under the standard folders of a prefix
# (/usr for the Debian package, /usr/local or ~/.local for the archive), and CPack packs that tree as a Debian
# package and as a portable .tar.gz. scripts/package builds both into dist/.
include(GNUInstallDirs)
include(cmake/PackageVersion.cmake)

set(TAVONE_PACKAGE_NAME "wyv-tavone-bass")
set(TAVONE_PACKAGE_MAINTAINER "Mirelsonique <packages@mirelsonique.invalid>"
    CACHE STRING "The Debian package's maintainer: a name and a mail address")
tavone_package_version("${CMAKE_SOURCE_DIR}" "${PROJECT_VERSION}" TAVONE_PACKAGE_VERSION)
set(TAVONE_DEBIAN_REVISION 1)
set(TAVONE_DEBIAN_VERSION "${TAVONE_PACKAGE_VERSION}-${TAVONE_DEBIAN_REVISION}")

set(packaging_source "${CMAKE_SOURCE_DIR}/packaging")
set(packaging_build "${CMAKE_BINARY_DIR}/packaging")
set(doc_folder "${CMAKE_INSTALL_DATADIR}/doc/${TAVONE_PACKAGE_NAME}")

# The plug-ins go where the formats' hosts look on Linux: lib/vst3 and lib/lv2 under the prefix, never a
# distribution's multiarch library folder. Binaries go through install(TARGETS), which strips them for the
# packages; the rest of each bundle is copied as the build wrote it.
set(vst3_bundle "lib/vst3/${TAVONE_PRODUCT_NAME}.vst3")
install(TARGETS TavoneBass_VST3 LIBRARY DESTINATION "${vst3_bundle}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
install(FILES "$<GENEX_EVAL:$<TARGET_PROPERTY:TavoneBass_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/Contents/Resources/moduleinfo.json"
        DESTINATION "${vst3_bundle}/Contents/Resources")

set(lv2_bundle "lib/lv2/${TAVONE_PRODUCT_NAME}.lv2")
install(TARGETS TavoneBass_LV2 LIBRARY DESTINATION "${lv2_bundle}")
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:TavoneBass_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>/"
        DESTINATION "${lv2_bundle}" FILES_MATCHING PATTERN "*.ttl")

install(TARGETS TavoneBass_Standalone tavone-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# What the build makes for the packages alone: the factory presets as files, the program's icon, the manual
# pages and the changelog, compressed as Debian wants them (gzip -n: no name or time inside, so two builds give
# the same bytes).
set(preset_folder "${packaging_build}/presets")
set(preset_state_folder "${packaging_build}/preset-states")
# The icon at the sizes desktops ask for most: each made by the editor's picture tool and installed in its own
# hicolor folder.
set(icons)
set(icon_commands)
foreach(size 48 128 256)
    set(icon "${packaging_build}/icons/${size}/${TAVONE_PACKAGE_NAME}.png")
    list(APPEND icons "${icon}")
    list(APPEND icon_commands
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${packaging_build}/icons/${size}"
        COMMAND tavone-snapshot --icon ${size} "${icon}")
    install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
set(manual_pages "${CMAKE_SOURCE_DIR}/tools/render/tavone-render.1" "${packaging_source}/${TAVONE_PACKAGE_NAME}.1")

# Writes a generated text only when it changed, so that what is made from it is not made again on every configure.
function(tavone_write_if_changed path content)
    file(WRITE "${path}.new" "${content}")
    configure_file("${path}.new" "${path}" COPYONLY)
    file(REMOVE "${path}.new")
endfunction()

# The changelog's newest entry names the package's version: a build that is not a release gets an entry of its
# own above the releases.
file(READ "${packaging_source}/changelog" release_changelog)
string(REGEX MATCH "^[^ ]+ \\(([^)]+)\\)" newest_entry "${release_changelog}")
if(CMAKE_MATCH_1 STREQUAL TAVONE_DEBIAN_VERSION)
    set(changelog "${release_changelog}")
else()
    string(CONCAT changelog "${TAVONE_PACKAGE_NAME} (${TAVONE_DEBIAN_VERSION}) unstable; urgency=medium\n\n"
                            "  * Build of a development snapshot, not a release.\n\n"
                            " -- ${TAVONE_PACKAGE_MAINTAINER}  ${TAVONE_PACKAGE_VERSION_DATE}\n\n${release_changelog}")
endif()
tavone_write_if_changed("${packaging_build}/changelog.Debian" "${changelog}")

# Debian's machine-readable copyright file: the notices of packaging/copyright.in, then the licence's whole
# text from LICENSE as the last field's continuation lines (each indented, an empty line written as ".").
file(READ "${packaging_source}/copyright.in" copyright)
file(READ "${CMAKE_SOURCE_DIR}/LICENSE" licence)
string(REGEX REPLACE "\n" "\n " licence " ${licence}")
string(REGEX REPLACE " $" "" licence "${licence}")
# Twice, as neighbouring empty lines share the line break between them.
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
string(APPEND copyright "${licence}")
tavone_write_if_changed("${packaging_build}/copyright" "${copyright}")

set(compressed)
set(compress_commands)
foreach(file IN LISTS manual_pages ITEMS "${packaging_build}/changelog.Debian")
    get_filename_component(name "${file}" NAME)
    list(APPEND compressed "${packaging_build}/gz/${name}.gz")
    list(APPEND compress_commands
        COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${packaging_build}/gz/${name}"
        COMMAND gzip -9nf "${packaging_build}/gz/${name}")
endforeach()

add_custom_command(OUTPUT ${icons} ${compressed} "${preset_folder}/.made"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${preset_folder}" "${preset_state_folder}" "${packaging_build}/gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${preset_folder}" "${preset_state_folder}" "${packaging_build}/gz"
    COMMAND tavone-presets "${preset_folder}"
    COMMAND tavone-presets --states "${preset_state_folder}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${preset_folder}/.made"
    ${icon_commands}
    ${compress_commands}
    DEPENDS tavone-presets tavone-snapshot ${manual_pages} "${packaging_build}/changelog.Debian"
            "${CMAKE_SOURCE_DIR}/Source/presets/FactoryPresets.h"
    COMMENT "Making the factory preset files, the icon and the compressed manual pages and changelog"
    VERBATIM)
add_custom_target(tavone-package-files ALL DEPENDS ${icons} ${compressed} "${preset_folder}/.made")

install(DIRECTORY "${preset_folder}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/${TAVONE_VENDOR}/${TAVONE_PRODUCT_NAME}"
        FILES_MATCHING PATTERN "*.vstpreset")
# The same presets as the processor's own saved states, for the standalone program's "Load a saved state...".
install(DIRECTORY "${preset_state_folder}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/${TAVONE_PACKAGE_NAME}/presets"
        FILES_MATCHING PATTERN "*.state")
install(FILES "${packaging_source}/${TAVONE_PACKAGE_NAME}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${packaging_build}/gz/tavone-render.1.gz" "${packaging_build}/gz/${TAVONE_PACKAGE_NAME}.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${packaging_build}/copyright" DESTINATION "${doc_folder}")
install(FILES "${packaging_build}/gz/changelog.Debian.gz" DESTINATION "${doc_folder}")

# The packages. Both hold the same tree: the Debian package under /usr, the archive relative to the folder
# it is unpacked into (cmake/PackagingPerGenerator.cmake tells the generators apart).
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "${TAVONE_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${TAVONE_VENDOR}")
set(CPACK_PACKAGE_VERSION "${TAVONE_PACKAGE_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TAVONE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bass-guitar effect pedal: VST3 and LV2 plug-ins and a standalone program")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_FILE_NAME "${TAVONE_PACKAGE_NAME}-${TAVONE_PACKAGE_VERSION}-linux-${JUCE_TARGET_ARCHITECTURE}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/PackagingPerGenerator.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${TAVONE_PACKAGE_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TAVONE_DEBIAN_REVISION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVONE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standalone program opens JACK's library when it starts, if there is one, instead of linking it, so the
# libraries' dependencies do not name it; without it the program plays through ALSA.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
# The summary is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "WYV Tavone Bass is a bass-guitar effect: input and output gain, four tone
controls (Low, Presencia, Mid, High), a parallel saturation with two
voicings, a one-knob parallel compressor and a look-ahead limiter that holds
peaks at -1 dBFS. Its window shows the pedal itself, with LED meters.
.
This package holds the VST3 and LV2 plug-ins with ten factory presets, the
standalone program for practising through an audio interface (ALSA or JACK),
and tavone-render, which renders audio files through the effect.")

include(CPack)
