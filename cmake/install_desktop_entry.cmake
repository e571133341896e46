# Runs at install time: installs the desktop entry with its Exec line naming the installed binary.
# Input: LURDEK_ENTRY_SOURCE, LURDEK_ENTRY_STAGE, LURDEK_BINDIR, LURDEK_DATADIR, CMAKE_INSTALL_PREFIX.
if(IS_ABSOLUTE "${LURDEK_BINDIR}")
  set(binary "${LURDEK_BINDIR}/lurdek-ai")
else()
  set(binary "${CMAKE_INSTALL_PREFIX}/${LURDEK_BINDIR}/lurdek-ai")
endif()
# The desktop entry's Exec quoting cannot carry these without escapes of two kinds; refuse them.
if(binary MATCHES "[\"`$\\\\\n%]")
  message(FATAL_ERROR "the install path must not contain \", `, $, \\, % or a line feed: ${binary}")
endif()
if(binary MATCHES "[ \t'<>~|&;*?#()]")
  set(binary "\"${binary}\"")
endif()

file(READ "${LURDEK_ENTRY_SOURCE}" entry)
string(REGEX MATCHALL "(^|\n)Exec=[^\n]*" exec_lines "${entry}")
list(LENGTH exec_lines exec_count)
if(NOT exec_count EQUAL 1)
  message(FATAL_ERROR "${LURDEK_ENTRY_SOURCE} needs exactly one Exec line, it has ${exec_count}")
endif()
# The program is replaced, its arguments (the link as %u) stay.
string(REGEX REPLACE "(^|\n)Exec=[^ \n]*" "\\1Exec=${binary}" entry "${entry}")

string(MD5 stage_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staged "${LURDEK_ENTRY_STAGE}/${stage_key}/de.lurdek.ai.desktop")
file(WRITE "${staged}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${LURDEK_DATADIR}/applications" TYPE FILE FILES "${staged}")
