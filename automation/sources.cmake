# automation/, all doorlinx_core (no widget): the bridge to the building's automation over MQTT (libmosquitto).
find_package(PkgConfig REQUIRED)
pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
target_link_libraries(doorlinx_core PUBLIC PkgConfig::MOSQUITTO)
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HomeAutomationPayloads.cpp ${CMAKE_CURRENT_LIST_DIR}/HomeAutomationPayloads.h
  ${CMAKE_CURRENT_LIST_DIR}/cHomeAutomationSettings.cpp ${CMAKE_CURRENT_LIST_DIR}/cHomeAutomationSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/cHomeAutomationBridge.cpp ${CMAKE_CURRENT_LIST_DIR}/cHomeAutomationBridge.h
  ${CMAKE_CURRENT_LIST_DIR}/cMqttClient.cpp ${CMAKE_CURRENT_LIST_DIR}/cMqttClient.h
  ${CMAKE_CURRENT_LIST_DIR}/cOutgoingQueue.cpp ${CMAKE_CURRENT_LIST_DIR}/cOutgoingQueue.h)
# The discovery names the program's version and page.
target_compile_definitions(doorlinx_core PRIVATE DOORLINX_VERSION="${PROJECT_VERSION}" DOORLINX_HOMEPAGE="${DOORLINX_HOMEPAGE}")
