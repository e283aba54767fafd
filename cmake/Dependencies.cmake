# The Debian libraries the program builds on, as imported targets that any
# folder can link (PkgConfig::GLIB, PkgConfig::CAIRO, ..., TW::mp3lame).
# scripts/packages.txt lists the packages that provide them.
pkg_check_modules(GLIB      REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(ICU       REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(CAIRO     REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(FREETYPE  REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(PANGO     REQUIRED IMPORTED_TARGET pango pangocairo pangoft2 fontconfig)
pkg_check_modules(SDL2      REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PNG       REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(FFTW3F    REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(FFTW3     REQUIRED IMPORTED_TARGET fftw3)
pkg_check_modules(SNDFILE   REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(TIFF      REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(ALSA      REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(RTMIDI    REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(MPG123    REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(CDIO      REQUIRED IMPORTED_TARGET libcdio)

find_library(MP3LAME_LIBRARY mp3lame REQUIRED)
find_path(MP3LAME_INCLUDE_DIR lame/lame.h REQUIRED)
add_library(TW::mp3lame UNKNOWN IMPORTED)
set_target_properties(TW::mp3lame PROPERTIES
  IMPORTED_LOCATION ${MP3LAME_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MP3LAME_INCLUDE_DIR})
