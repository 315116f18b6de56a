# Packages of what `cmake --install` installs, made by `cpack` in the build
# folder: a Debian package of the Linux deliverables, and a zip of the folder
# for Windows. Only installed files go in; tests and test tools install nothing.

# The packages' maintainer, named here alone: the Debian package's
# Maintainer field and its changelog take it from this setting.
set(DELIVERY_MAINTAINER "orbitview and Vospen maintainers <maintainers@orbitview-vospen.example>"
    CACHE STRING "The packages' maintainer: name and mail address")

set(CPACK_PACKAGE_NAME ${DELIVERY_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DELIVERY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "orbitview, an OpenGL demonstration, and Vospen, an installer support library")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  # Manual pages, changelog, copyright, desktop entry and icon.
  add_subdirectory(packaging)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DELIVERY_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "orbitview shows a lit sphere and three turning rings of spheres in a window.\n"
      "Vospen.so is the installer support library of the product Kestrune. insthost\n"
      "calls its exports as the installer does and regtool edits the registry store\n"
      "that both use. Built on a Win32 layer over X11, GLX and SQLite.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  # The dependencies are what the installed programs and library link
  # against, found by dpkg-shlibdeps when cpack runs (packaging/depends.cmake).
  # CPack's own scan for them is left off: it also adds maintainer scripts
  # that run ldconfig for any library below /usr/lib, which do nothing for a
  # library in a folder of its own that no linker path names.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/binaries.txt
       CONTENT "$<TARGET_FILE:orbitview>;$<TARGET_FILE:regtool>;$<TARGET_FILE:insthost>;$<TARGET_FILE:Vospen>")
  set(CPACK_DELIVERY_BINARIES_LIST ${PROJECT_BINARY_DIR}/packaging/binaries.txt)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/depends.cmake)
endif()

include(CPack)
