# The installation secrets as the configuration writes them: any printable character survives the
# trip into DoorlinxConfig.h byte for byte, and a secret the dialogs could not take stops the
# configuration without showing the value.
#   cmake -DSOURCE_DIR=<root> -DCXX=<compiler> -DWORK=<scratch folder> -P build_secrets.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/BuildSecrets.cmake)

# Each case: default password, expert password, passcode key.
macro(secrets_of case)
  set(DOORLINX_DEFAULT_PASS "%kels946")
  set(DOORLINX_EXPERT_PASS "Qorvu7")
  set(DOORLINX_PASSCODE_KEY "Dx7q")
  if("${case}" STREQUAL "quotes")
    set(DOORLINX_DEFAULT_PASS "a\"b\\tc")
    set(DOORLINX_EXPERT_PASS "x;y\${z}@")
    set(DOORLINX_PASSCODE_KEY "\"\\?'")
  elseif("${case}" STREQUAL "spaces")
    set(DOORLINX_DEFAULT_PASS "  ~  ~  ")
    set(DOORLINX_EXPERT_PASS "/*//")
    set(DOORLINX_PASSCODE_KEY "??=#")
  elseif("${case}" STREQUAL "default9")
    set(DOORLINX_DEFAULT_PASS "123456789")
  elseif("${case}" STREQUAL "default3")
    set(DOORLINX_DEFAULT_PASS "abc")
  elseif("${case}" STREQUAL "expert0")
    set(DOORLINX_EXPERT_PASS "")
  elseif("${case}" STREQUAL "experttab")
    set(DOORLINX_EXPERT_PASS "ab\tcd")
  elseif("${case}" STREQUAL "umlaut")
    set(DOORLINX_DEFAULT_PASS "pässwrt")
  elseif("${case}" STREQUAL "key5")
    set(DOORLINX_PASSCODE_KEY "Dx7qZ")
  endif()
endmacro()

if(DEFINED CASE)
  secrets_of(${CASE})
  doorlinx_write_config(${SOURCE_DIR}/cmake/DoorlinxConfig.h.in ${WORK}/${CASE}/DoorlinxConfig.h)
  return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp [=[
#include "DoorlinxConfig.h"
#include <cstdio>
#include <initializer_list>
int main()
{
    for (const char *secret : {DoorlinxConfig::defaultPassword, DoorlinxConfig::expertPassword, DoorlinxConfig::passcodeKey}) {
        for (const char *c = secret; *c; ++c)
            std::printf("%02x", static_cast<unsigned char>(*c));
        std::printf("\n");
    }
}
]=])

set(failures 0)
foreach(case default quotes spaces)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DCASE=${case}
                          -P ${CMAKE_CURRENT_LIST_FILE} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${case}: the configuration refused valid secrets: ${error}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${CXX} -std=c++17 -Wall -Werror -I${WORK}/${case} ${WORK}/probe.cpp -o ${WORK}/${case}/probe
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${case}: DoorlinxConfig.h does not compile: ${error}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${WORK}/${case}/probe OUTPUT_VARIABLE bytes)
  secrets_of(${case})
  string(HEX "${DOORLINX_DEFAULT_PASS}" a)
  string(HEX "${DOORLINX_EXPERT_PASS}" b)
  string(HEX "${DOORLINX_PASSCODE_KEY}" c)
  if(NOT "${bytes}" STREQUAL "${a}\n${b}\n${c}\n")
    message(SEND_ERROR "${case}: compiled-in bytes differ:\n${bytes}expected\n${a}\n${b}\n${c}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

foreach(case default9 default3 expert0 experttab umlaut key5)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DCASE=${case}
                          -P ${CMAKE_CURRENT_LIST_FILE} RESULT_VARIABLE result OUTPUT_VARIABLE output
                          ERROR_VARIABLE output)
  secrets_of(${case})
  if(result EQUAL 0 OR EXISTS ${WORK}/${case}/DoorlinxConfig.h)
    message(SEND_ERROR "${case}: a secret the dialogs cannot take was accepted")
    math(EXPR failures "${failures} + 1")
  endif()
  foreach(secret "${DOORLINX_DEFAULT_PASS}" "${DOORLINX_EXPERT_PASS}" "${DOORLINX_PASSCODE_KEY}")
    string(FIND "${output}" "${secret}" at)
    if(NOT "${secret}" STREQUAL "" AND NOT at EQUAL -1)
      message(SEND_ERROR "${case}: the error shows a secret")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "build secrets: all cases passed")
