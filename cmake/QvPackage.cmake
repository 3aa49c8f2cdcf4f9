# The Debian package (scripts/package): cpack -G DEB on a release build
# makes qvpics_<version>_amd64.deb with everything the install rules
# install, under /usr.
set(CPACK_PACKAGE_NAME qvpics)
set(CPACK_PACKAGE_VENDOR "The qvpics developers")
set(CPACK_PACKAGE_CONTACT "The qvpics developers <qvpics@quorvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save every picture of a Quorvel product")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvel.example/qvpics")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description under the summary; CPack indents it and marks the
# blank line as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
  "Paste the address of a Quorvel product page into the window and click
the download button: qvpics saves every main picture and every picture
of the product's description into a folder named after the product,
several at a time, and says which ones could not be saved and why.

The command line qvpics-cli does the same for many products at once.")
# The libraries the programs link, as dpkg-shlibdeps finds them, and Qt's
# SVG plugin, which draws the window's icon and which no link names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Chinese text in the window, Qt's own buttons in Chinese, and xdg-open,
# through which the window opens the folder and the author's page.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
# No maintainer scripts: the icon cache and the desktop database are
# refreshed by the file triggers of hicolor-icon-theme and
# desktop-file-utils when files land in their folders.

include(CPack)
