# base/, all doorlinx_core (no widget): INI keys, passcode scrambling, the password digest, the
# device rules with the call-button table, shutdown signals, the device-list store, where secondary
# windows open, single instance, translation, the autostart entry.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Autostart.cpp ${CMAKE_CURRENT_LIST_DIR}/Autostart.h
  ${CMAKE_CURRENT_LIST_DIR}/cPasswordHash.cpp ${CMAKE_CURRENT_LIST_DIR}/cPasswordHash.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceRules.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceRules.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceListStore.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceListStore.h
  ${CMAKE_CURRENT_LIST_DIR}/Ini.cpp ${CMAKE_CURRENT_LIST_DIR}/Ini.h
  ${CMAKE_CURRENT_LIST_DIR}/NoFollowFile.cpp ${CMAKE_CURRENT_LIST_DIR}/NoFollowFile.h
  ${CMAKE_CURRENT_LIST_DIR}/SettingsKeys.h
  ${CMAKE_CURRENT_LIST_DIR}/PasscodeScrambler.cpp ${CMAKE_CURRENT_LIST_DIR}/PasscodeScrambler.h
  ${CMAKE_CURRENT_LIST_DIR}/cSingleInstance.cpp ${CMAKE_CURRENT_LIST_DIR}/cSingleInstance.h
  ${CMAKE_CURRENT_LIST_DIR}/Translation.cpp ${CMAKE_CURRENT_LIST_DIR}/Translation.h
  ${CMAKE_CURRENT_LIST_DIR}/cShutdownSignals.cpp ${CMAKE_CURRENT_LIST_DIR}/cShutdownSignals.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowPlacement.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowPlacement.h)
