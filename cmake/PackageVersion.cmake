# The package's version, worked out from the project's version and the state of its git checkout:
#   a clean checkout at the tag v<version>      <version>
#   any other commit                            <version>+git<commit date>.<short hash>
#   uncommitted changes on top of either        the same, then ".dirty"
#   no git checkout (a source archive)          <version>
# Each is a valid Debian upstream version, and snapshots sort after the release they follow.
# Also sets <out>_DATE to the commit's date in RFC 2822 form (or the build's, honouring SOURCE_DATE_EPOCH,
# without git), which the package's changelog needs.
#
# In script mode it prints the version:  cmake -DSOURCE_DIR=... -DPROJECT_VERSION=1.0.0 -P PackageVersion.cmake
function(tavone_package_version source_dir project_version out)
    set(version "${project_version}")
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source_dir}" rev-parse --show-toplevel
                        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_a_checkout ERROR_QUIET)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0
                                "${GIT_EXECUTABLE}" -C "${source_dir}" log -1 --date=format-local:%Y%m%d --format=%cd.%h
                        OUTPUT_VARIABLE snapshot OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE no_commit ERROR_QUIET)
        get_filename_component(source_dir "${source_dir}" REALPATH)
        if(top)
            get_filename_component(top "${top}" REALPATH)
        endif()
        # A source archive unpacked inside some other checkout is not that checkout's commit.
        if(NOT not_a_checkout AND NOT no_commit AND top STREQUAL source_dir)
            execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source_dir}" describe --tags --exact-match --match "v${project_version}"
                            RESULT_VARIABLE untagged OUTPUT_QUIET ERROR_QUIET)
            if(untagged)
                string(APPEND version "+git${snapshot}")
            endif()
            execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source_dir}" status --porcelain
                            OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(changes)
                string(APPEND version ".dirty")
            endif()
            execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C TZ=UTC0
                                    "${GIT_EXECUTABLE}" -C "${source_dir}" log -1 "--date=format-local:%a, %d %b %Y %H:%M:%S +0000" --format=%cd
                            OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        endif()
    endif()

    set(${out} "${version}" PARENT_SCOPE)
    set(${out}_DATE "${date}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tavone_package_version("${SOURCE_DIR}" "${PROJECT_VERSION}" version)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${version}")
endif()
