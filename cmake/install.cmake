# Install rules and the Debian package, in one place for every program.
#   cmake --install build [--prefix P]   programs to bin/, help texts to share/rvx/help/,
#                                        man pages, bash completion, and in
#                                        share/doc/rvx-radio-suite/ the docs, samples,
#                                        copyright and changelog
#   ./run package                        a .deb built by CPack (prefix /usr)
# The suite is licensed under the Apache License 2.0 (LICENSE at the top of the tree); the
# package says so in its machine-readable copyright file (cmake/package/copyright).
# Each program of RVX_PROGRAMS is installed when its target exists, so a tree without one
# still installs.
include(GNUInstallDirs)

set(RVX_INSTALLED_PROGRAMS "")
foreach(_p ${RVX_PROGRAMS})
  if(TARGET ${_p})
    install(TARGETS ${_p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND RVX_INSTALLED_PROGRAMS ${_p})
  endif()
endforeach()

# The installed programs find their help texts beside them first, then in the share
# directory beside their bin directory (so an unpacked package or another --prefix works),
# then in the data directory of the prefix they were built for.
set(RVX_HELP_DESTINATION ${CMAKE_INSTALL_DATADIR}/rvx/help)
file(RELATIVE_PATH _bin_to_data ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
set_source_files_properties(${PROJECT_SOURCE_DIR}/common/search_path.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/common
  PROPERTIES COMPILE_DEFINITIONS
    "RVX_INSTALL_DATADIR=\"${CMAKE_INSTALL_FULL_DATADIR}\";RVX_BIN_TO_DATADIR=\"${_bin_to_data}\"")

# Looked at when installing, so texts added since the build was configured go along.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${RVX_HELP_DESTINATION} OPTIONAL)

# One man page per installed program, compressed as Debian installs them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(_man_pages "")
foreach(_p ${RVX_INSTALLED_PROGRAMS})
  set(_page ${PROJECT_SOURCE_DIR}/docs/man/${_p}.1)
  if(EXISTS ${_page})
    set(_gz ${PROJECT_BINARY_DIR}/man/${_p}.1.gz)
    add_custom_command(OUTPUT ${_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${GZIP_PROGRAM} ${_page} ${_gz}
      DEPENDS ${_page} VERBATIM)
    list(APPEND _man_pages ${_gz})
    install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(rvx_man_pages ALL DEPENDS ${_man_pages})

# What the install and the package need, without the tests: ./run package builds only this
# (the changelog joins it below, where it is made).
add_custom_target(rvx_installed DEPENDS ${RVX_INSTALLED_PROGRAMS} rvx_man_pages)

# One completion script serves every program; bash-completion loads it by command name.
foreach(_p ${RVX_INSTALLED_PROGRAMS})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/rvx.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${_p})
endforeach()

# The documentation folder is named after the package (RVX_PACKAGE_NAME), as Debian has it.
set(RVX_DOC_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${RVX_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/package/copyright
        DESTINATION ${RVX_DOC_DESTINATION})
# The changelog in Debian's format, compressed as Debian installs it.
set(_changelog_gz ${PROJECT_BINARY_DIR}/package-doc/changelog.gz)
add_custom_command(OUTPUT ${_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package-doc
  COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${GZIP_PROGRAM} ${PROJECT_SOURCE_DIR}/cmake/package/changelog
          ${_changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/package/changelog VERBATIM)
add_custom_target(rvx_changelog ALL DEPENDS ${_changelog_gz})
add_dependencies(rvx_installed rvx_changelog)
install(FILES ${_changelog_gz} DESTINATION ${RVX_DOC_DESTINATION})
file(GLOB _docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${_docs} DESTINATION ${RVX_DOC_DESTINATION})
file(GLOB _samples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.per)
install(FILES ${_samples} DESTINATION ${RVX_DOC_DESTINATION}/examples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/try-without-a-radio.sh
        DESTINATION ${RVX_DOC_DESTINATION}/examples)

# What lintian may say of the package and why, one "reason|tag context" each; they go to
# the package's overrides file, each reason as the comment above its tag. Nothing else may
# be said (tests/install/package_test.sh fails on any error or warning).
set(RVX_LINTIAN_OVERRIDES
    "CPack strips the programs with plain strip, which keeps the compiler's version notes in .comment: a few hundred bytes, nothing else|binary-has-unneeded-section .comment [usr/bin/*]")
set(_overrides "")
foreach(_o ${RVX_LINTIAN_OVERRIDES})
  string(REPLACE "|" ";" _parts "${_o}")
  list(GET _parts 0 _reason)
  list(GET _parts 1 _tag)
  string(APPEND _overrides "# ${_reason}\n${RVX_PACKAGE_NAME}: ${_tag}\n")
endforeach()
if(_overrides)
  file(WRITE ${PROJECT_BINARY_DIR}/package-doc/lintian-overrides "${_overrides}")
  install(FILES ${PROJECT_BINARY_DIR}/package-doc/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${RVX_PACKAGE_NAME})
endif()

# The Debian package. Its Depends line comes from dpkg-shlibdeps over the installed
# programs, never by hand. It installs under the prefix the programs were built for, so the
# compiled-in data directory is the one the package fills.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${RVX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "RVX radio service suite")
set(CPACK_PACKAGE_CONTACT "RVX radio service suite maintainers <rvx-suite@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "programming and service suite for conventional land-mobile FM radios")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Programs VHF, UHF and 800 MHz land-mobile FM radios from saved personality
files over an RS-232 line (progradio), services them (maint), prints and
exports personalities (persprint), makes and changes them from JSON, CHIRP's
CSV or field by field (persedit), reads, restores and verifies a radio's
memory (radioimage) and plays a radio on a pseudo-terminal for training and
tests (radiosim).")
# The licence: Apache-2.0, named in the copyright file above for Debian's tools.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completion scripts do nothing without bash-completion, which a minimal Debian lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
