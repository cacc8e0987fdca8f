# Writes the man page of loopwalk with help2man: the driver's --help, the
# sections of EXTRA (an include file of help2man's), and a COMMANDS section
# made from each subcommand's own --help, so that every option of every
# command is on the page and none can drift from the driver; EXTRA's
# %LEVELS% becomes the levels the tree holds.
#   cmake -DHELP2MAN=<help2man> -DDRIVER=<loopwalk> -DVERSION=<version> -DLEVELS=<levels>
#         -DNAME=<one-line description> -DEXTRA=<file.h2m> -DOUTPUT=<page>
#         -P <this file>

# help2man's page for one command line, e.g. "verify --help".
function(help2man_page help_option page)
  execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
                          --help-option=${help_option} ${DRIVER}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed on '${DRIVER} ${help_option}': ${error}")
  endif()
  set(${page} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${DRIVER} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DRIVER} --help failed")
endif()
string(REGEX REPLACE "^.*\nSubcommands:\n" "" listing "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" subcommands "${listing}")

set(commands "[COMMANDS]\n")
foreach(subcommand IN LISTS subcommands)
  string(STRIP "${subcommand}" subcommand)
  help2man_page("${subcommand} --help" page)
  # The subcommand's synopsis as the heading, then its description,
  # positionals and options, as paragraphs under it.
  string(REGEX REPLACE "^.*\n\\.SH SYNOPSIS\n\\.B loopwalk\n([^\n]*)\n.*$" "\\1" synopsis "${page}")
  string(REGEX REPLACE "^.*\n\\.SH DESCRIPTION\n" "" body "${page}")
  string(REGEX REPLACE "\n\\.S[HS] \"?([^\"\n]*)\"?\n" "\n.PP\n\\1\n" body "${body}")
  string(REPLACE "\n.PP\nOPTIONS\n" "\n.PP\nOptions:\n" body "${body}")
  string(APPEND commands ".SS \"loopwalk ${subcommand}\"\n.B loopwalk\n${synopsis}\n.PP\n${body}")
endforeach()
file(READ ${EXTRA} extra)
string(REPLACE "%LEVELS%" "${LEVELS}" extra "${extra}")
set(include_file ${OUTPUT}.h2m)
file(WRITE ${include_file} "${commands}\n${extra}")

execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
                        --version-string=${VERSION} --name=${NAME} --include=${include_file}
                        --output=${OUTPUT} ${DRIVER}
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${DRIVER}: ${error}")
endif()

# help2man fills the lines of a list ("real: real-direct ...", "quick: 50
# 100") into one paragraph; a line break between two such lines keeps each
# item on a line of its own.
file(READ ${OUTPUT} page)
set(previous "")
while(NOT page STREQUAL previous)
  set(previous "${page}")
  string(REGEX REPLACE "\n([a-z][a-z-]*: [^\n]*)\n([a-z][a-z-]*: )" "\n\\1\n.br\n\\2" page "${page}")
endwhile()
file(WRITE ${OUTPUT} "${page}")
