# What `cmake --install` puts where, and the .deb and portable archive built from it.
include(GNUInstallDirs)

install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds its manual and readme in <prefix>/share/corvane/docs.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane/docs
        PATTERN "glossary_fr.md" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/data/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/org.corvane.Corvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/corvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME corvane.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/corvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian wants its copyright and a compressed changelog in /usr/share/doc/<package>.
set(CORVANE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${CORVANE_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/data/changelog > ${CORVANE_CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog)
add_custom_target(corvane_changelog ALL DEPENDS ${CORVANE_CHANGELOG_GZ})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/corvane.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/data/corvane.1 > ${CMAKE_BINARY_DIR}/package/corvane.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/data/corvane.1)
add_custom_target(corvane_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/package/corvane.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/corvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${CORVANE_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CORVANE_PACKAGE_CONTACT "The Corvane developers <maintainers@corvane.example.org>"
    CACHE STRING "Maintainer field of the .deb")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-first media player for screen-reader users")
set(CPACK_PACKAGE_DESCRIPTION "Corvane plays local audio, MIDI and internet radio from the\n\
keyboard, with every action confirmed by a short spoken announcement\n\
through the screen reader. It changes tempo, pitch and rate live, runs\n\
an effect chain, records what plays, keeps radio favourites and\n\
schedules playback.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from what the executable links (dpkg-shlibdeps);
# the rest are programs and data it uses at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, orca, libmpv2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "yt-dlp, brltty")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# A portable copy: the executable with its docs beside it and no installed.txt,
# so it keeps its settings in its own folder.
set(CORVANE_PORTABLE_NAME corvane-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
add_custom_target(portable
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/portable
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/portable/${CORVANE_PORTABLE_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:corvane> ${CMAKE_BINARY_DIR}/portable/${CORVANE_PORTABLE_NAME}/
    COMMAND strip ${CMAKE_BINARY_DIR}/portable/${CORVANE_PORTABLE_NAME}/corvane
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/docs ${CMAKE_BINARY_DIR}/portable/${CORVANE_PORTABLE_NAME}/docs
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/portable/${CORVANE_PORTABLE_NAME}/docs/glossary_fr.md
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/portable
            ${CMAKE_COMMAND} -E tar czf ${CMAKE_BINARY_DIR}/${CORVANE_PORTABLE_NAME}.tar.gz ${CORVANE_PORTABLE_NAME}
    DEPENDS corvane
    COMMENT "Portable archive ${CORVANE_PORTABLE_NAME}.tar.gz")
