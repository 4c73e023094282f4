# The event history: its SQLite store, retention and CSV writer need no widget; the History window
# and its page model (colours and fonts) live with the widgets.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HistoryCsv.cpp ${CMAKE_CURRENT_LIST_DIR}/HistoryCsv.h
  ${CMAKE_CURRENT_LIST_DIR}/cCallHistory.cpp ${CMAKE_CURRENT_LIST_DIR}/cCallHistory.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryStore.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryStore.h
  ${CMAKE_CURRENT_LIST_DIR}/cRetention.cpp ${CMAKE_CURRENT_LIST_DIR}/cRetention.h)
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryCallModel.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryCallModel.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryModel.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryModel.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryWindow.h)
