# The Debian package (scripts/package.sh runs cpack): the program, the admin tool, the
# maker's pictures, the web server configurations and the maintainer scripts that lay out
# the site for www-data under /var/lib/webmuno.
set(PKG ${CMAKE_SOURCE_DIR}/packaging)
set(WEBMUNO_VERSION "1.0.0" CACHE STRING "The package's version")

# Drawn by `webmuno pictures` into the build folder before packaging (ImageMagick).
install(DIRECTORY ${CMAKE_BINARY_DIR}/pictures/ DESTINATION share/webmuno/pictures OPTIONAL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Each server's configuration comes twice: the program started per request (CGI), or
# persistent (FastCGI: lighttpd's mod_fastcgi, Apache's mod_fcgid).
install(FILES ${PKG}/lighttpd/50-webmuno.conf ${PKG}/lighttpd/50-webmuno-fastcgi.conf
        DESTINATION /etc/lighttpd/conf-available)
install(FILES ${PKG}/apache2/webmuno.conf ${PKG}/apache2/webmuno-fcgid.conf DESTINATION /etc/apache2/conf-available)
install(FILES ${PKG}/debian/copyright DESTINATION share/doc/webmuno)
# Debian wants the changelog compressed, without a time stamp in the gzip header.
configure_file(${PKG}/debian/changelog ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                   COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/package/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION share/doc/webmuno)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME webmuno)
set(CPACK_PACKAGE_VERSION ${WEBMUNO_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "WebMUNO developers <webmuno@school.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web front end of a school's textbook depot")
set(CPACK_PACKAGE_DESCRIPTION
    "Teachers order, reserve and recall the depot's books for their classes,\n"
    "register individual loans, send SMS messages and print class and signature\n"
    "lists. Students look up their loans. One CGI program on a SQLite depot, the\n"
    "admin tool webmuno (depots, site layout, import from the desktop system,\n"
    "upgrade, backup, health check) and configurations for lighttpd and Apache.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The libraries the binaries link come from dpkg-shlibdeps; libcurl is opened by the program
# only when a page needs the network, so it is named here, and so is ICU (of the version
# built with) where it is opened when a page sorts names in Danish order rather than
# linked in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ICU_I18N_STATIC AND ICU_UC_STATIC AND ICU_DATA_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
else()
  string(REGEX MATCH "^[0-9]+" ICU_MAJOR "${ICU_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libicu${ICU_MAJOR}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lighttpd | apache2")
# Apache runs the persistent mode through mod_fcgid (lighttpd has FastCGI built in).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libapache2-mod-fcgid")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PKG}/debian/postinst ${PKG}/debian/postrm ${PKG}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
