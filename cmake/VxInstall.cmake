# Where an installation puts things (Debian/XDG layout under the prefix), and the .deb
# package built from it with CPack (scripts/package).
#   bin/                       the editor and the command-line tools
#   lib/                       the two libraries (found through the RPATH $ORIGIN/../lib)
#   share/vx/                  language files and the demo workspace
#   share/applications/        desktop entry
#   share/icons/hicolor/...    application icon
#   share/mime/packages/       the type of program files (*.VXp)

set(VX_PROGRAMS VXprog vxcli vxreg vxstat vxsim modemsim)
foreach(program IN LISTS VX_PROGRAMS)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION bin)
    endif()
endforeach()
foreach(library IN ITEMS VX_0 VX_1)
    if(TARGET ${library})
        install(TARGETS ${library} LIBRARY DESTINATION lib)
    endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/data/VXprog.VXl ${PROJECT_SOURCE_DIR}/data/VXdll.VXl
        DESTINATION share/vx)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo/ DESTINATION share/vx/demo)
install(FILES ${PROJECT_SOURCE_DIR}/data/vxprog.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/vxprog-mime.xml DESTINATION share/mime/packages
        RENAME vxprog.xml)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor DESTINATION share/icons)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/vxprog)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vxprog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VX developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Program editor for VX GSM/GPRS telemetry modules")
set(CPACK_PACKAGE_DESCRIPTION
    "Writes, checks and exports the user programs of VX telemetry modules and reads and\n\
writes them over a local RS-232 port, a GSM modem or GPRS. Includes the command-line\n\
tools vxcli (check, show and export program files) and vxreg (settings).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VX developers <vx-devel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; the fonts the windows ask for are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
