# What `cmake --install` puts beside the programs (their own rules install them), and the
# Debian package made from it: `cpack -G DEB` in a build folder (scripts/package) gives
# vantrel_VERSION_amd64.deb. Manual pages and the Debian changelog are installed
# compressed, as Debian wants them.

# Compresses a file into the build folder at build time; the .gz lands in var.
function(vantrel_gzip source var)
  get_filename_component(name ${source} NAME)
  set(out ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND gzip -9nc ${source} > ${out}
    DEPENDS ${source}
    VERBATIM)
  set(${var} ${out} PARENT_SCOPE)
endfunction()

set(package ${PROJECT_SOURCE_DIR}/share/package)
vantrel_gzip(${PROJECT_SOURCE_DIR}/share/man/vantrel.1 vantrel_man)
vantrel_gzip(${PROJECT_SOURCE_DIR}/share/man/vantrel-cli.1 cli_man)
# Debian names the changelog of a package without a Debian revision changelog.gz.
vantrel_gzip(${package}/changelog changelog)
add_custom_target(compressed_docs ALL DEPENDS ${vantrel_man} ${cli_man} ${changelog})

if(VANTREL_UI)
  install(FILES ${vantrel_man} DESTINATION share/man/man1)
endif()
install(FILES ${cli_man} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/share/bash-completion/vantrel-cli DESTINATION share/bash-completion/completions)
install(FILES ${package}/org.vantrel.CdPlayer.metainfo.xml DESTINATION share/metainfo)
install(FILES ${package}/copyright ${changelog} DESTINATION share/doc/vantrel)
# The demo disc, to try the player without a drive.
install(FILES ${CMAKE_BINARY_DIR}/demo/demo.cue ${CMAKE_BINARY_DIR}/demo/demo.bin ${CMAKE_BINARY_DIR}/demo/demo.sub
        DESTINATION share/vantrel/demo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantrel CD Player developers <dev@vantrel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio CD player with exact digital play, CD+G and lyrics")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantrel CD Player plays audio CDs through the system's CD-audio device,
by the drive's own analog play, or by digital extraction with jitter
correction through its own signal chain to ALSA, PulseAudio, JACK or WAV
files. It names discs from local databases and CD-Text, shows CD+G karaoke
graphics and time-tagged lyrics, finds pre-gaps and hidden tracks, and plays
CUE/BIN and CloneCD disc images in an emulated drive. vantrel-cli reads
tables of contents and rips tracks exactly.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Linked libraries come from dpkg-shlibdeps; the sound and disc libraries are loaded on use:
# ALSA is the output of every play, the window needs Qt's platform plugins; PulseAudio and
# udev are used where present, JACK only when chosen.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0, libudev1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
