# Test fixture: makes the packages from the build as a user's scripts/package would, into PACKAGE_FOLDER, and
# unpacks the Debian package into PACKAGE_FOLDER/root.
file(REMOVE_RECURSE "${PACKAGE_FOLDER}")
execute_process(COMMAND "${CPACK_COMMAND}" --config "${BUILD_FOLDER}/CPackConfig.cmake" -B "${PACKAGE_FOLDER}"
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "CPack could not make the packages")
endif()
file(REMOVE_RECURSE "${PACKAGE_FOLDER}/_CPack_Packages")
file(GLOB debs "${PACKAGE_FOLDER}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "CPack made ${count} Debian packages instead of one")
endif()
execute_process(COMMAND dpkg-deb -x "${debs}" "${PACKAGE_FOLDER}/root" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${debs}")
endif()
