# The desktop program: the window units and their platform layer as a static
# library (the tests link it too), and the kelvane executable on top.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)

set(KELVANE_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resources)

qt_wrap_ui(KELVANE_FORMS
  ${KELVANE_RESOURCES}/Unit1.ui
  ${KELVANE_RESOURCES}/Unit2.ui
  ${KELVANE_RESOURCES}/Unit3.ui
)

add_library(kelvane_ui STATIC
  ui/Unit1.cpp
  ui/Unit2.cpp
  ui/Unit3.cpp
  ui/platform/dialogs.cpp
  ui/platform/drive_box.cpp
  ui/platform/entries.cpp
  ui/platform/entry_list.cpp
  ui/platform/file_list.cpp
  ui/platform/folder_list.cpp
  ${KELVANE_FORMS}
)
set_target_properties(kelvane_ui PROPERTIES AUTOMOC ON)
target_include_directories(kelvane_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/ui
  ${CMAKE_CURRENT_BINARY_DIR}
)
target_compile_definitions(kelvane_ui PRIVATE KELVANE_VERSION="${PROJECT_VERSION}")
target_link_libraries(kelvane_ui PUBLIC kelvane_core Qt6::Widgets)

# The pictures come from the .qrc that Designer edits. Added to the library by
# target, Qt links them as an object file of every program using kelvane_ui;
# an rcc source inside a static archive would be dropped for want of a caller.
file(STRINGS ${KELVANE_RESOURCES}/kelvane.qrc KELVANE_QRC_LINES REGEX "<file>")
list(TRANSFORM KELVANE_QRC_LINES REPLACE ".*<file>(.*)</file>.*" "${KELVANE_RESOURCES}/\\1")
qt_add_resources(kelvane_ui kelvane_pictures
  PREFIX "/"
  BASE ${KELVANE_RESOURCES}
  FILES ${KELVANE_QRC_LINES}
)

add_executable(kelvane WIN32 main.cpp)
target_link_libraries(kelvane PRIVATE kelvane_ui)

if(WIN32)
  configure_file(${KELVANE_RESOURCES}/kelvane.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kelvane.rc @ONLY)
  target_sources(kelvane PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/kelvane.rc)
endif()

# The program looks for Types.dat in its current folder, so the desktop entry
# starts it in the folder where the base is installed.
set(KELVANE_BASE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/kelvane)
set(KELVANE_EXEC ${CMAKE_INSTALL_FULL_BINDIR}/kelvane)
configure_file(${KELVANE_RESOURCES}/kelvane.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/kelvane.desktop @ONLY)

install(TARGETS kelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KELVANE_RESOURCES}/kelvane.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kelvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
