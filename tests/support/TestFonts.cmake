# The fonts the tests run with. Text is measured and drawn with whatever fontconfig finds,
# and a desktop's fonts (Noto CJK, the URW and TeX Gyre clones of the PostScript faces...)
# would give the tests other faces than the ones their expectations were made with. So
# every test gets FONTCONFIG_FILE pointing at a fonts.conf of its own that sees exactly:
#   Liberation Sans, Serif and Mono  the metric twins of Arial, Times New Roman and
#                                    Courier New ("Arial" resolves to Liberation Sans
#                                    through fontconfig's metric aliases, as on a desktop)
#   DejaVu Sans                      Greek, Cyrillic, Hebrew and Arabic
#   Droid Sans Fallback              Chinese and Japanese
# fontconfig reads folders, not single files, so the build tree gets a folder of links to
# them (test-fonts/fonts), with the font cache beside it (test-fonts/cache).
#
# Sets, for the test CMake files:
#   TARNWICK_TEST_FONTCONFIG   the fonts.conf every test runs with
#   TARNWICK_TEST_FONT_RULES   its rules without a font folder, for a test that makes a
#                              fonts.conf of its own (tests/support/TestFonts.h)

set(TARNWICK_TEST_FONT_ROOT ${CMAKE_BINARY_DIR}/test-fonts)
set(TARNWICK_TEST_FONT_DIR ${TARNWICK_TEST_FONT_ROOT}/fonts)
set(TARNWICK_TEST_FONTCONFIG ${TARNWICK_TEST_FONT_ROOT}/fonts.conf)
set(TARNWICK_TEST_FONT_RULES ${TARNWICK_TEST_FONT_ROOT}/rules.conf)

# Checks that the files of a Debian package are there and appends their paths to list_var;
# "what" names them in the message that stops the configuration when one is missing.
function(tarnwick_test_font_files list_var what package folder)
  set(paths ${${list_var}})
  foreach(file ${ARGN})
    if(NOT EXISTS ${folder}/${file})
      message(FATAL_ERROR "The tests need the ${what} ${folder}/${file}, which is missing: "
                          "install the Debian package ${package} (tools/install-deps.sh does).")
    endif()
    list(APPEND paths ${folder}/${file})
  endforeach()
  set(${list_var} ${paths} PARENT_SCOPE)
endfunction()

# The packages are in tools/install-deps.sh.
set(test_font_files)
tarnwick_test_font_files(test_font_files "font file" fonts-liberation /usr/share/fonts/truetype/liberation
    LiberationSans-Regular.ttf LiberationSans-Bold.ttf LiberationSans-Italic.ttf LiberationSans-BoldItalic.ttf
    LiberationSerif-Regular.ttf LiberationSerif-Bold.ttf LiberationSerif-Italic.ttf LiberationSerif-BoldItalic.ttf
    LiberationMono-Regular.ttf LiberationMono-Bold.ttf LiberationMono-Italic.ttf LiberationMono-BoldItalic.ttf)
tarnwick_test_font_files(test_font_files "font file" fonts-dejavu-core /usr/share/fonts/truetype/dejavu
    DejaVuSans.ttf DejaVuSans-Bold.ttf)
tarnwick_test_font_files(test_font_files "font file" fonts-droid-fallback /usr/share/fonts/truetype/droid
    DroidSansFallbackFull.ttf)

# fontconfig's own rules, as a desktop has them, less everything that names other fonts:
# hinting and antialiasing as Debian sets them, the metric aliases (Arial, Helvetica,
# Times New Roman, Courier New...), the generic families (sans-serif, serif, monospace)
# and their order of faces, and the synthetic italic and bold of faces that lack them.
# DejaVu's own rule switches hinting off for small sizes.
set(test_font_rule_files)
tarnwick_test_font_files(test_font_rule_files "fontconfig rule file" fontconfig-config
    /usr/share/fontconfig/conf.avail
    10-hinting-slight.conf 10-yes-antialias.conf 11-lcdfilter-default.conf 30-metric-aliases.conf
    40-nonlatin.conf 45-generic.conf 45-latin.conf 48-spacing.conf 49-sansserif.conf
    60-generic.conf 60-latin.conf 65-nonlatin.conf 90-synthetic.conf)
tarnwick_test_font_files(test_font_rule_files "fontconfig rule file" fonts-dejavu-core /etc/fonts/conf.avail
    20-unhint-small-dejavu-sans.conf)

# The links. Only what changed is touched: a new link changes the folder's time, and with
# it the font cache has to be made again.
file(MAKE_DIRECTORY ${TARNWICK_TEST_FONT_DIR} ${TARNWICK_TEST_FONT_ROOT}/cache)
set(wanted_links)
foreach(path ${test_font_files})
  get_filename_component(name ${path} NAME)
  list(APPEND wanted_links ${name})
  set(link ${TARNWICK_TEST_FONT_DIR}/${name})
  set(target "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
  endif()
  if(NOT target STREQUAL path)
    file(REMOVE ${link})
    file(CREATE_LINK ${path} ${link} SYMBOLIC)
  endif()
endforeach()
file(GLOB present_links RELATIVE ${TARNWICK_TEST_FONT_DIR} ${TARNWICK_TEST_FONT_DIR}/*)
foreach(name ${present_links})
  if(NOT name IN_LIST wanted_links)
    file(REMOVE_RECURSE ${TARNWICK_TEST_FONT_DIR}/${name})
  endif()
endforeach()

set(includes "")
foreach(path ${test_font_rule_files})
  string(APPEND includes "  <include>${path}</include>\n")
endforeach()
file(CONFIGURE OUTPUT ${TARNWICK_TEST_FONT_RULES} @ONLY CONTENT [=[
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- Written by tests/support/TestFonts.cmake: the rules of the tests' fonts.conf files. -->
<fontconfig>
  <!-- The other spellings of the generic families, as fontconfig's own fonts.conf has them. -->
  <match target="pattern">
    <test qual="any" name="family"><string>mono</string></test>
    <edit name="family" mode="assign" binding="same"><string>monospace</string></edit>
  </match>
  <match target="pattern">
    <test qual="any" name="family"><string>sans serif</string></test>
    <edit name="family" mode="assign" binding="same"><string>sans-serif</string></edit>
  </match>
  <match target="pattern">
    <test qual="any" name="family"><string>sans</string></test>
    <edit name="family" mode="assign" binding="same"><string>sans-serif</string></edit>
  </match>
@includes@
  <!-- fontconfig's lists for serif and monospace name DejaVu Serif and DejaVu Sans Mono,
       which the tests do not have, before the metric twins: without these two the generic
       serif and monospace would fall to DejaVu Sans. -->
  <alias><family>serif</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>Liberation Mono</family></prefer></alias>
</fontconfig>
]=])

file(CONFIGURE OUTPUT ${TARNWICK_TEST_FONTCONFIG} @ONLY CONTENT [=[
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- Written by tests/support/TestFonts.cmake: the fonts every test sees, and no other. -->
<fontconfig>
  <dir>@TARNWICK_TEST_FONT_DIR@</dir>
  <cachedir>@TARNWICK_TEST_FONT_ROOT@/cache</cachedir>
  <include>@TARNWICK_TEST_FONT_RULES@</include>
</fontconfig>
]=])
