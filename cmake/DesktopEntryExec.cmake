# The desktop file a build or an install writes for the program: the template
# with its Exec line naming the program's path. This is the rule the
# program's own writer (XdgAutostartEntry::execCommand) follows, for the
# files it writes itself: a path with a character the Exec rules reserve is
# quoted, with '"', '`', '$' and '\' escaped inside the quotes, and a percent
# sign doubled; a plain path stays bare, which simple launchers such as
# xdg-open's generic mode need. The file's own string escapes come on top.
#
# Included from the project and from install scripts, and run as a script by
# the build (cmake/WriteDesktopFile.cmake).
include_guard(GLOBAL)

# The program as the first word of an Exec value, as it reads after the
# file's string escapes are undone.
function(quellpad_desktop_exec_command out program)
  set(value "${program}")
  set(quote OFF)
  string(FIND "${value}" "\\" backslash)
  if(NOT backslash EQUAL -1 OR value MATCHES "[ \t\n\"'><~|&;$*?#()`]")
    set(quote ON)
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "`" "\\`" value "${value}")
  string(REPLACE "$" "\\$" value "${value}")
  # A lone percent sign would start a field code.
  string(REPLACE "%" "%%" value "${value}")
  if(quote)
    set(value "\"${value}\"")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The string escapes of a desktop file's values.
function(quellpad_desktop_escape out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Writes the template to output with @QUELLPAD_EXEC@ standing for program
# and @QUELLPAD_DISPLAY_NAME@ for the name the menu shows.
function(quellpad_write_desktop_file template output program name)
  quellpad_desktop_exec_command(command "${program}")
  quellpad_desktop_escape(QUELLPAD_EXEC "${command}")
  quellpad_desktop_escape(QUELLPAD_DISPLAY_NAME "${name}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()
