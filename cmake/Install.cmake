# Installing zeb like any other archiver: the program in bin/, the self-extracting modules in a
# data folder of its own (share/zeb/), the manual page and the bash completion; and the Debian
# package and the tarball that cpack makes of the same layout.
#
# The modules are Windows programs built by the mingw trees; this tree installs the ones it is
# pointed at (scripts/build.sh points it at build/win32 and build/win64).
set(ZEB_MODULE_I686 "" CACHE FILEPATH
  "The i686 zebsfx.exe (the win32 tree's) to install as the module zeb a -sfx takes by default")
set(ZEB_MODULE_X86_64 "" CACHE FILEPATH
  "The x86_64 zebsfx.exe (the win64 tree's) to install beside it as zebsfx64.exe; left out when not built")

# A missing module is said plainly, with the way to build it, before anything is installed.
if(ZEB_MODULE_I686)
  install(CODE "
    if(NOT EXISTS \"${ZEB_MODULE_I686}\")
      message(FATAL_ERROR \"The i686 module ${ZEB_MODULE_I686} is not built: build it first \"
        \"(bash scripts/build.sh win32), or configure this tree with another -DZEB_MODULE_I686=\")
    endif()")
endif()

install(TARGETS zeb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the packages) also drops the compiler's notes,
# as Debian's own packages do.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zeb\")
    endif()")
endif()

if(ZEB_MODULE_I686)
  install(FILES ${ZEB_MODULE_I686} DESTINATION ${ZEB_DATA_DIR} RENAME zebsfx.exe)
else()
  message(WARNING "ZEB_MODULE_I686 is not set: an installation of this tree has no module, and "
    "zeb a -sfx needs one named. Set it to the win32 tree's zebsfx.exe (scripts/build.sh does).")
endif()
if(ZEB_MODULE_X86_64)
  install(FILES ${ZEB_MODULE_X86_64} DESTINATION ${ZEB_DATA_DIR} RENAME zebsfx64.exe OPTIONAL)
endif()

install(FILES ${ZEB_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZEB_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME zeb)

# The copyright notice and the change log, where Debian wants them (share/doc/PACKAGE).
set(ZEB_PACKAGE_MAINTAINER "Kolbix SFX developers <sfx@kolbix.example>" CACHE STRING
  "The maintainer named in the Debian package")
set(ZEB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zeb)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/changelog)
if(ZEB_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${ZEB_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/changelog)
  add_custom_target(zebchangelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${ZEB_DOC_DIR})

# ---- Packages: cpack -G DEB, cpack -G TGZ. -------------------------------------------------
set(CPACK_PACKAGE_NAME zeb)
set(CPACK_PACKAGE_VENDOR "Kolbix")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEB_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lists, tests, extracts and makes Zeb archives and installers")
set(CPACK_PACKAGE_DESCRIPTION "zeb lists, tests and extracts Zeb archives and volume sets, and makes them:
compressed, solid, encrypted, split into volumes, or as self-extracting
installers for Windows. The package carries the self-extracting modules for
32-bit and 64-bit Windows that zeb a -sfx puts in front of an installer's
archive.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Control files with the permissions Debian's policy asks for, whatever the builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
