# The installation a Linux user expects, and the Debian package made from the
# same rules (`make install`, `make package`):
#   <prefix>/bin                    Dovrin, DovrinCL, Prerequisites
#   <prefix>/share/dovrin           user guide, read-me, what's new, default presets
#   <prefix>/share/applications     the desktop entry
#   <prefix>/share/icons/hicolor    the application icon, 16 to 256 pixels and scalable
#   <prefix>/etc/xdg/org.dovrin     the system-scope settings ("InstallID");
#                                   /etc/xdg/org.dovrin for the prefix /usr
set(dv_linux_dir ${CMAKE_CURRENT_LIST_DIR})

foreach(program DovrinCL Prerequisites)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

if(TARGET Dovrin)
  # The desktop entry names the installed program by its full path, so that
  # it starts from a prefix that is not on PATH (/opt/..., a home folder).
  # Each destination gets its own copy in the build tree, so that
  # installations into several places at once do not share one file.
  install(CODE "
    set(DOVRIN_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/bin/Dovrin\")
    string(MD5 dv_place \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(dv_entry \"${CMAKE_BINARY_DIR}/desktop/\${dv_place}/org.dovrin.Dovrin.desktop\")
    configure_file(\"${dv_linux_dir}/org.dovrin.Dovrin.desktop.in\" \"\${dv_entry}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"\${dv_entry}\")
  ")
  # The window icons that resources/icons/DrawIcons.cpp draws are the
  # application icon's theme sizes.
  foreach(size 16 32 48 64 128 256)
    string(LENGTH "${size}" digits)
    if(digits EQUAL 2)
      set(padded "0${size}")
    else()
      set(padded "${size}")
    endif()
    install(FILES ${CMAKE_SOURCE_DIR}/gui/shell/images/${padded}x${padded}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME org.dovrin.Dovrin.png)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/gui/shell/images/AppIcon.svg
    DESTINATION share/icons/hicolor/scalable/apps RENAME org.dovrin.Dovrin.svg)

  # The system-scope settings file with the installation's "InstallID": a new
  # version's identifier makes each user's next start create the profile and
  # preset folders and copy the default presets that are missing there. The
  # names are those of the settings store, read from their one header.
  file(STRINGS ${CMAKE_SOURCE_DIR}/engine/core/settings/ApplicationNames.h dv_names
    REGEX "^constexpr const char\\* (OrganisationName|ApplicationName) = ")
  foreach(line ${dv_names})
    if(line MATCHES "^constexpr const char\\* ([A-Za-z]+) = \"([^\"]+)\";")
      set(dv_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  math(EXPR DOVRIN_INSTALL_ID
    "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
  set(dv_system_conf "${CMAKE_BINARY_DIR}/xdg/${dv_ApplicationName}.conf")
  file(CONFIGURE OUTPUT "${dv_system_conf}" CONTENT "[General]\nInstallID=${DOVRIN_INSTALL_ID}\n")
  # Qt's system scope is /etc/xdg (or the first folder of XDG_CONFIG_DIRS);
  # the program also looks in <prefix>/etc/xdg beside its own <prefix>/bin,
  # so an installation under any other prefix keeps its file there.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(dv_xdg \"/etc/xdg\")
    else()
      set(dv_xdg \"\${CMAKE_INSTALL_PREFIX}/etc/xdg\")
    endif()
    file(INSTALL DESTINATION \"\${dv_xdg}/${dv_OrganisationName}\" TYPE FILE FILES \"${dv_system_conf}\")
  ")
endif()

# The Debian package. The installation runs with DESTDIR, so the prefix is
# /usr itself and the settings file lands in /etc/xdg.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovrin)
set(CPACK_PACKAGE_VENDOR "The Dovrin developers")
set(CPACK_PACKAGE_CONTACT "The Dovrin developers <support@dovrin.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo noise reduction, desktop program and command line")
set(CPACK_PACKAGE_DESCRIPTION "Dovrin measures the noise a camera or scanner produces (a device noise
profile) and removes it with a multi-band filter, with optional sharpening.
It has a desktop program (Dovrin), a command-line program (DovrinCL) and a
prerequisites check (Prerequisites).")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.dovrin.app")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform
# plug-ins; the OpenCL loader and xdg-open (help, links) are optional.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ocl-icd-libopencl1, xdg-utils")
# The settings file is a configuration file of the package: dpkg replaces it
# on an upgrade (bringing the new InstallID) unless the administrator changed
# it.
set(dv_conffiles "${CMAKE_BINARY_DIR}/deb/conffiles")
file(CONFIGURE OUTPUT "${dv_conffiles}" CONTENT "/etc/xdg/${dv_OrganisationName}/${dv_ApplicationName}.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${dv_conffiles}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
