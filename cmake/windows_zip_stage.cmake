# Lays out the Windows zip's folder and packs it (cmake -P, from windows_zip.cmake):
#   STAGE/                 the programs (PROGRAMS, without their debug information and
#                          symbols: STRIP), README.md and LICENSE (DOCS)
#   STAGE/HELP/            the help texts (HELP)
#   STAGE/examples/        the sample personalities (SAMPLES)
#   STAGE/doc/NAME.txt     each man page (PAGES) as plain text, made with GROFF
# then ZIP with the folder at its top, so that unpacking it gives one folder.
foreach(_v PROGRAMS PAGES HELP SAMPLES DOCS)
  string(REPLACE "|" ";" ${_v} "${${_v}}")
endforeach()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/HELP ${STAGE}/examples ${STAGE}/doc)
file(COPY ${PROGRAMS} ${DOCS} DESTINATION ${STAGE})
file(COPY ${HELP} DESTINATION ${STAGE}/HELP)
foreach(_program ${PROGRAMS})
  get_filename_component(_name ${_program} NAME)
  execute_process(COMMAND ${STRIP} ${STAGE}/${_name} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "could not strip ${_name}")
  endif()
endforeach()
file(COPY ${SAMPLES} DESTINATION ${STAGE}/examples)

# Plain UTF-8 text without the terminal's bold and underline (grotty -c -b -o -u), at the
# width of a terminal window.
foreach(_page ${PAGES})
  get_filename_component(_name ${_page} NAME_WE)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou -rLL=78n ${_page}
                  OUTPUT_FILE ${STAGE}/doc/${_name}.txt RESULT_VARIABLE _status
                  ERROR_VARIABLE _errors)
  if(NOT _status EQUAL 0 OR _errors)
    message(FATAL_ERROR "groff failed on ${_page}: ${_errors}")
  endif()
endforeach()

get_filename_component(_parent ${STAGE} DIRECTORY)
get_filename_component(_top ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${_top}
                WORKING_DIRECTORY ${_parent} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "could not pack ${ZIP}")
endif()
