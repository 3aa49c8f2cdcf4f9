# The Windows packages (cpack in build-windows): a zip to unpack anywhere
# and a 64-bit NSIS installer, each with the programs, the README and the
# licence. The programs are linked statically, so nothing else goes with
# them.
install(TARGETS qvpics-cli RUNTIME DESTINATION .)
if(TARGET qvpics)
  install(TARGETS qvpics RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME qvpics)
set(CPACK_PACKAGE_VENDOR "The qvpics developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save every picture of a Quorvel product")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvel.example/qvpics")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY qvpics)
set(CPACK_STRIP_FILES ON)

# A 64-bit installer: the default 32-bit one does not run under 64-bit-only
# wine, and a 64-bit program belongs in the 64-bit Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "qvpics")
set(CPACK_NSIS_DISPLAY_NAME "qvpics")
set(CPACK_NSIS_URL_INFO_ABOUT "https://quorvel.example/qvpics")
# One uninstall entry for every version, so that an upgrade finds the copy
# it replaces.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY qvpics)
# The installer and uninstaller show the programs' own icon.
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/app/window/win32/icon/qvpics.ico)
# The picture at the left of the installer's first and last pages: the
# icon on its light blue, in place of NSIS's own.
find_program(QV_RSVG_CONVERT rsvg-convert REQUIRED)
set(qv_wizard_dir ${CMAKE_BINARY_DIR}/installer)
add_custom_command(OUTPUT ${qv_wizard_dir}/wizard.bmp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_wizard_dir}
  COMMAND ${QV_RSVG_CONVERT} --width=112 --height=112 --keep-aspect-ratio
          --output=${qv_wizard_dir}/icon-112.png ${PROJECT_SOURCE_DIR}/dist/icons/qvpics.svg
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/icons/make_wizard_bmp.py
          ${qv_wizard_dir}/icon-112.png ${qv_wizard_dir}/wizard.bmp
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/icons/qvpics.svg
          ${PROJECT_SOURCE_DIR}/tools/icons/make_wizard_bmp.py
  VERBATIM)
add_custom_target(qv_installer_picture ALL DEPENDS ${qv_wizard_dir}/wizard.bmp)
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${qv_wizard_dir}/wizard.bmp)
# The installer script (cmake/windows/nsis/NSIS.template.in): Chinese
# pages, per-user or all-users install, Start menu and desktop shortcuts.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
include(CPack)

if(BUILD_TESTING)
  # Both packages made and used under wine: unpacked, installed, run and
  # uninstalled; the installer and uninstaller carry the programs' icon.
  # installer_pages goes through the installer's pages as a user would.
  add_executable(installer_pages ${CMAKE_CURRENT_LIST_DIR}/installer_pages_win.cpp)
  target_link_options(installer_pages PRIVATE -municode)
  target_link_libraries(installer_pages PRIVATE user32)
  add_test(NAME app.windows_zip_and_installer
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-packages ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
            ${CPACK_NSIS_MUI_ICON} $<TARGET_FILE:installer_pages>)
  set_tests_properties(app.windows_zip_and_installer PROPERTIES
    LABELS app RUN_SERIAL ON TIMEOUT 300)
endif()
