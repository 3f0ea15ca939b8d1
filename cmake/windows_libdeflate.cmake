# libdeflate for the Windows programs. Debian ships no MinGW build of it, so its Debian
# source package, fetched by tools/install-deps.sh into build/deps/ (apt-get source, at the
# version of the host's libdeflate-dev), is compiled here for the target with its own
# Makefile and linked in statically: each program stays one file needing only system DLLs.
# Without the source the Windows programs run on zlib alone.
# Sets WINDOWS_LIBDEFLATE_FOUND and, when found, the imported target windows_libdeflate.
set(COMPACTADOR_LIBDEFLATE_SOURCE "" CACHE FILEPATH
    "libdeflate's Debian source tarball (libdeflate_<version>.orig.tar.gz) for the Windows builds; found in build/deps/ when empty")

set(WINDOWS_LIBDEFLATE_FOUND FALSE)
set(tarball "${COMPACTADOR_LIBDEFLATE_SOURCE}")
if(NOT tarball)
  file(GLOB tarballs "${PROJECT_SOURCE_DIR}/build/deps/libdeflate_*.orig.tar.gz")
  list(SORT tarballs COMPARE NATURAL)
  list(POP_BACK tarballs tarball)
endif()

if(tarball)
  include(ExternalProject)
  set(source_dir "${CMAKE_BINARY_DIR}/libdeflate")
  set(library "${source_dir}/libdeflatestatic.lib") # the name its Makefile gives a MinGW build
  ExternalProject_Add(libdeflate_source
    URL "${tarball}"
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    SOURCE_DIR "${source_dir}"
    BUILD_IN_SOURCE TRUE
    CONFIGURE_COMMAND ""
    BUILD_COMMAND make -s CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} libdeflatestatic.lib
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${library}")
  # The include folder must exist when the target is defined; the build fills it.
  file(MAKE_DIRECTORY "${source_dir}")
  add_library(windows_libdeflate STATIC IMPORTED GLOBAL)
  set_target_properties(windows_libdeflate PROPERTIES IMPORTED_LOCATION "${library}"
                                                      INTERFACE_INCLUDE_DIRECTORIES "${source_dir}")
  add_dependencies(windows_libdeflate libdeflate_source)
  set(WINDOWS_LIBDEFLATE_FOUND TRUE)
  get_filename_component(name "${tarball}" NAME)
  message(STATUS "libdeflate for Windows: built from ${name}")
endif()
