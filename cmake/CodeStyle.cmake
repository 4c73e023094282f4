# The format and tidy targets: cmake --build build --target format | tidy
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_custom_target(format
  COMMAND ${PROJECT_SOURCE_DIR}/tools/format.sh
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "clang-format over the project's sources"
  VERBATIM USES_TERMINAL)
add_custom_target(tidy
  COMMAND ${PROJECT_SOURCE_DIR}/tools/tidy.sh ${CMAKE_BINARY_DIR}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "clang-tidy over the project's sources"
  VERBATIM USES_TERMINAL)
