# The Linux release packages, made by cpack in a build folder (tools/package.sh): a .deb and
# a .tar.gz of the installed tree, each with the programs the build has, the desktop entry,
# the icons, the copyright file and the changelog. The version is the project's.
include(GNUInstallDirs)
set(COMPACTADOR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/compactador)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${COMPACTADOR_DOC_DIR})

set(CPACK_PACKAGE_NAME compactador)
set(CPACK_PACKAGE_VENDOR "Compactador")
set(CPACK_PACKAGE_CONTACT "Compactador maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packs files into ZIP archives and installs an update archive")
set(CPACK_PACKAGE_DESCRIPTION
    "A window (compactador) that packs files and folders into a ZIP archive and installs the \
update archive into the application's folder, all or nothing, and a command-line program \
(compactador-cli) over the same engine.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# compactador-<version>-linux-x86_64.tar.gz, holding one folder of that name with bin/ and share/.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" COMPACTADOR_PLATFORM)
set(CPACK_PACKAGE_FILE_NAME compactador-${PROJECT_VERSION}-${COMPACTADOR_PLATFORM})

# compactador_<version>_<arch>.deb; dpkg-shlibdeps finds the libraries' packages. Qt loads its
# X11 platform plugin and fonts at run time, which no library names: the window needs both.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(COMPACTADOR_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qt6-qpa-plugins, fonts-dejavu-core | fonts-liberation2 | fonts-noto-core | fonts-freefont-ttf")
endif()

include(CPack)
