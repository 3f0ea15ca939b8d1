# The window: Qt 6 Widgets over the archive commands.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(compactador_window STATIC
    principal.cpp
    folder_chooser.cpp
    folder_files.cpp
    memo_lines.cpp
    file_drops.cpp
    archive_job.cpp
    progress_strip.cpp
    progress_tally.cpp
    message_boxes.cpp
    application_title.cpp
    window_images.cpp
    images/window_images.qrc)
set_target_properties(compactador_window PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(compactador_window PUBLIC compactador_commands Qt6::Widgets)

add_executable(compactador main.cpp)
target_link_libraries(compactador PRIVATE compactador_window compactador_commands)

include(GNUInstallDirs)
install(TARGETS compactador RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES compactador.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 64 128)
  install(FILES images/compactador-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME compactador.png)
endforeach()
