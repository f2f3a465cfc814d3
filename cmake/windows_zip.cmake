# The Windows build's one deliverable: RVX_WINDOWS_ZIP, build-win64/rvx-radio-suite-VERSION-
# win64.zip, a folder of the same name with every program that builds for Windows
# (statically linked, so nothing else is needed), the help texts in HELP\ beside them (where maint and persedit's
# editor look first), the sample personalities, README.md, LICENSE and each program's man
# page as plain text (Windows has no man). Made by every build of the tree (`./run windows`);
# the folder is laid out afresh by windows_zip_stage.cmake each time, so nothing stale gets in.
set(RVX_ZIP ${RVX_WINDOWS_ZIP})
get_filename_component(RVX_ZIP_NAME ${RVX_ZIP} NAME_WLE)

find_program(RVX_GROFF groff REQUIRED)  # groff-base: the man pages as text

set(_programs "")
set(_pages "")
foreach(_p ${RVX_PROGRAMS})
  if(TARGET ${_p})
    list(APPEND _programs $<TARGET_FILE:${_p}>)
    list(APPEND _pages ${PROJECT_SOURCE_DIR}/docs/man/${_p}.1)
  endif()
endforeach()
file(GLOB _help CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/help/*.hlp)
file(GLOB _samples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.per)
set(_docs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)

# The lists go to the script joined by '|': a ';' would split the command's arguments.
string(REPLACE ";" "|" _programs_arg "${_programs}")
string(REPLACE ";" "|" _pages_arg "${_pages}")
string(REPLACE ";" "|" _help_arg "${_help}")
string(REPLACE ";" "|" _samples_arg "${_samples}")
string(REPLACE ";" "|" _docs_arg "${_docs}")
add_custom_command(OUTPUT ${RVX_ZIP}
  COMMAND ${CMAKE_COMMAND} -DZIP=${RVX_ZIP} -DSTAGE=${PROJECT_BINARY_DIR}/zip/${RVX_ZIP_NAME}
          -DGROFF=${RVX_GROFF} -DSTRIP=${CMAKE_STRIP} "-DPROGRAMS=${_programs_arg}" "-DPAGES=${_pages_arg}"
          "-DHELP=${_help_arg}" "-DSAMPLES=${_samples_arg}" "-DDOCS=${_docs_arg}"
          -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip_stage.cmake
  DEPENDS ${_programs} ${_pages} ${_help} ${_samples} ${_docs}
          ${PROJECT_SOURCE_DIR}/cmake/windows_zip_stage.cmake
  COMMENT "Packing ${RVX_ZIP_NAME}.zip" VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${RVX_ZIP})
