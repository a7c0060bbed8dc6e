# Read by CPack for each package it makes. The Debian package installs under /usr and is named as Debian
# names packages (wyv-tavone-bass_<version>-<revision>_<arch>.deb); the archive holds the same tree without the
# prefix, to be unpacked into /usr/local or ~/.local.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
else()
    set(CPACK_PACKAGING_INSTALL_PREFIX "/")
endif()
