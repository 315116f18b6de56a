# Packages of what `cmake --install` installs, made by `cpack` in the build
# folder: a Debian package of the Linux deliverables, and a zip of the folder
# for Windows. Only installed files go in; tests and test tools install nothing.
set(CPACK_PACKAGE_NAME ${DELIVERY_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "orbitview and Vospen maintainers <maintainers@localhost>"
    CACHE STRING "The packages' maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "orbitview, an OpenGL demonstration, and Vospen, an installer support library")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "orbitview shows a lit sphere and three turning rings of spheres in a window.\n"
      "Vospen.so is the installer support library of the product Kestrune. insthost\n"
      "calls its exports as the installer does and regtool edits the registry store\n"
      "that both use. Built on a Win32 layer over X11, GLX and SQLite.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  # The dependencies are what the installed programs and library link against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
