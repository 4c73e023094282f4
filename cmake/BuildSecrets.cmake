# The installation secrets go into DoorlinxConfig.h as lists of character codes, so no character
# in them can end, or change the meaning of, a C string literal. A secret the dialogs could not
# take (too long for the password fields, too short for the rule on new passwords, characters
# nobody can type) stops the configuration. Values are never printed, not even in an error.

function(_doorlinx_check_secret variable min max)
  set(value "${${variable}}")
  if(NOT value MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${variable} may hold printable ASCII characters only (space to ~)")
  endif()
  string(LENGTH "${value}" length)
  if(length LESS min OR length GREATER max)
    if(min EQUAL max)
      message(FATAL_ERROR "${variable} must have exactly ${min} characters")
    endif()
    message(FATAL_ERROR "${variable} must have ${min} to ${max} characters")
  endif()
endfunction()

# Sets `out` to a braced initializer of the characters of `value` and a closing zero.
function(_doorlinx_char_list out value)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " chars "${hex}")
  set(${out} "{${chars}'\\0'}" PARENT_SCOPE)
endfunction()

# Checks the three cache variables and writes `output` from `template`.
function(doorlinx_write_config template output)
  # The password fields hold 8 characters; a new password needs at least 4.
  _doorlinx_check_secret(DOORLINX_DEFAULT_PASS 4 8)
  _doorlinx_check_secret(DOORLINX_EXPERT_PASS 4 8)
  _doorlinx_check_secret(DOORLINX_PASSCODE_KEY 4 4)
  _doorlinx_char_list(DOORLINX_DEFAULT_PASS_CHARS "${DOORLINX_DEFAULT_PASS}")
  _doorlinx_char_list(DOORLINX_EXPERT_PASS_CHARS "${DOORLINX_EXPERT_PASS}")
  _doorlinx_char_list(DOORLINX_PASSCODE_KEY_CHARS "${DOORLINX_PASSCODE_KEY}")
  configure_file(${template} ${output} @ONLY)
endfunction()
